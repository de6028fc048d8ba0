// A C++17 host through corvane.hpp and lumedra.hpp: the libraries linked at
// build time, and Corvane loaded once more at run time.
#include <corvane.hpp>
#include <iostream>
#include <lumedra.hpp>
#include <string>
#include <system_error>

int main() {
  try {
    const std::string encoded = corvane::part1("my key");  // over CORVANE_PART1_MAX_KEY bytes: std::length_error
    std::cout << "Part1: " << encoded << "\n";
    std::cout << "Part2: " << corvane::part2(encoded).size() << " bytes\n";
    std::cout << "getPart: " << corvane::fragment(corvane::Fragment::getPart) << "\n";
    const lumedra::Key key = lumedra::decrypt();  // std::array<std::byte, 16>
    std::cout << "decrypt: " << key.size() << " key bytes\n";

    // Corvane.dll beside the program (libCorvane.so.1 elsewhere), its exports
    // by name; on Windows by ordinal too: corvane::Library(path, corvane::Lookup::by_ordinal).
    const corvane::Library corvane;
    std::error_code error;
    corvane.part1(std::string(500, 'k'), error);  // no exception: error says why
    std::cout << "A key of 500 bytes: " << error.message() << "\n";
  } catch (const std::exception& e) {  // std::length_error, std::invalid_argument, corvane::load_error
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
