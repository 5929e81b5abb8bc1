#pragma once
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <string>

#include "settings/MessageFile.h"
#include "tests/kit/MessageTexts.h"

// Raw file bytes for the message-file tests.
inline std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

inline std::string Zeros(std::size_t n) { return std::string(n, '\0'); }

inline std::string Magic() { return std::string(MessageFileMagic); }

inline std::string ReadAll(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteAll(const std::string& name, const std::string& content) {
  std::ofstream(name, std::ios::binary) << content;
}


inline void PrintTo(const TMessageTexts& t, std::ostream* os) {
  for (const std::string* r : t.Records()) *os << '[' << *r << ']';
  *os << " body [" << t.Body << ']';
}
