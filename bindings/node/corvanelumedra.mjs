// The ES module form of corvanelumedra.cjs: the same functions.
import binding from './corvanelumedra.cjs';

export const {
  Library, load, part1, part2, fragment, decrypt, encrypt,
  FRAGMENTS, PART1_MAX_KEY, PART1_OUT_SIZE, PART2_MAX_TEXT, PART2_OUT_SIZE, KEY_SIZE, version,
} = binding;
export default binding;
