#pragma once
#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

// Header names compare without regard to case; answers list them in this order.
struct THeaderNameLess {
  bool operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return Lower(static_cast<unsigned char>(x)) < Lower(static_cast<unsigned char>(y));
    });
  }
  static unsigned char Lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }
};
using THttpHeaders = std::multimap<std::string, std::string, THeaderNameLess>;

// What the routes see of a request and make of an answer. The member names
// are the ones the routes were first written against, so that they read alike.
struct THttpRequest {
  std::string method;       // "GET", "POST"; HEAD is served as GET without the body
  std::string target;       // as sent: path and query
  std::string path;         // the target's path, %XX decoded
  std::multimap<std::string, std::string> params;  // the query's, %XX and + decoded
  THttpHeaders headers;
  std::string body;         // whole; the server refuses a larger one before any route sees it
  std::string remote_addr;  // the client's address: the peer's, or what a trusted proxy says
  std::string peer_addr;    // the address of the socket's other end

  bool has_header(std::string_view name) const { return headers.find(std::string(name)) != headers.end(); }
  std::size_t header_count(std::string_view name) const { return headers.count(std::string(name)); }
  std::string get_header_value(std::string_view name) const {
    const auto it = headers.find(std::string(name));
    return it == headers.end() ? std::string() : it->second;
  }
  std::size_t get_param_value_count(std::string_view name) const { return params.count(std::string(name)); }
  std::string get_param_value(std::string_view name) const {
    const auto it = params.find(std::string(name));
    return it == params.end() ? std::string() : it->second;
  }
};

struct THttpResponse {
  int status = 200;
  THttpHeaders headers;
  std::string body;
  // What need not keep the client waiting (ending a news server connection,
  // say): run once the answer has gone to the socket, on the route's thread.
  std::function<void()> afterward;

  bool has_header(std::string_view name) const { return headers.find(std::string(name)) != headers.end(); }
  std::string get_header_value(std::string_view name) const {
    const auto it = headers.find(std::string(name));
    return it == headers.end() ? std::string() : it->second;
  }
  // Replaces every header of that name.
  void set_header(std::string_view name, std::string value) {
    headers.erase(std::string(name));
    headers.emplace(std::string(name), std::move(value));
  }
  void set_content(std::string text, std::string_view type) {
    body = std::move(text);
    set_header("Content-Type", std::string(type));
  }
};
