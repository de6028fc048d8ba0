// The types of corvanelumedra.cjs and corvanelumedra.mjs.

/** A key or text: a string is encoded as UTF-8. */
export type Text = Buffer | Uint8Array | string;

/** Corvane and Lumedra loaded from one folder. */
export class Library {
  /** folder: where the libraries are; with none, as the module finds them. */
  constructor(folder?: string);
  /** The encoded key: reversed, each byte raised by the build's offset, Base64 twice. */
  part1(key: Text): Buffer;
  /** One Base64 layer taken off text, reversed. */
  part2(text: Text): Buffer;
  /** The fragment text of the export name; Part3 to Part8 print their hex line first. */
  fragment(name: FragmentName): Buffer;
  /** The KEY_SIZE bytes of Lumedra's key. */
  decrypt(): Buffer;
  /** Lumedra's encrypt, which has no visible effect. */
  encrypt(): void;
}

export type FragmentName = 'Part3' | 'Part4' | 'Part5' | 'Part6' | 'Part7' | 'Part8' | 'getPart';

/** Loads the libraries from folder and makes them the ones the functions below call. */
export function load(folder?: string): Library;
export function part1(key: Text): Buffer;
export function part2(text: Text): Buffer;
export function fragment(name: FragmentName): Buffer;
export function decrypt(): Buffer;
export function encrypt(): void;

/** The fragment exports and the bytes each writes (text and terminator). */
export const FRAGMENTS: Readonly<Record<FragmentName, number>>;
export const PART1_MAX_KEY: number;
export const PART1_OUT_SIZE: number;
export const PART2_MAX_TEXT: number;
export const PART2_OUT_SIZE: number;
export const KEY_SIZE: number;
/** The version of the build these libraries and this module came from. */
export const version: string;

declare const binding: {
  Library: typeof Library;
  load: typeof load;
  part1: typeof part1;
  part2: typeof part2;
  fragment: typeof fragment;
  decrypt: typeof decrypt;
  encrypt: typeof encrypt;
  FRAGMENTS: typeof FRAGMENTS;
  PART1_MAX_KEY: number;
  PART1_OUT_SIZE: number;
  PART2_MAX_TEXT: number;
  PART2_OUT_SIZE: number;
  KEY_SIZE: number;
  version: string;
};
export default binding;
