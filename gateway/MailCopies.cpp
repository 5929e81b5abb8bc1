#include "gateway/MailCopies.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <memory>

#include "support/core/StrUtils.h"

namespace {

// The article's headers that a mail reader uses; the news transport's own
// (Path, Injection-*, Xref, Lines, ...) stay out of the mail.
constexpr std::array<std::string_view, 12> kMailHeaders = {
    "From",        "Reply-To",     "Subject",      "Date",         "Message-ID",
    "Newsgroups",  "Organization", "References",   "MIME-Version", "Content-Type",
    "Content-Transfer-Encoding", "Followup-To"};

bool IsMailHeader(std::string_view line) {
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view name = line.substr(0, colon);
  return std::any_of(kMailHeaders.begin(), kMailHeaders.end(),
                     [&](std::string_view h) { return AsciiSameText(h, name); });
}

struct TCurlDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using TCurl = std::unique_ptr<CURL, TCurlDeleter>;
using TCurlList = std::unique_ptr<curl_slist, TCurlDeleter>;

struct TUpload {
  std::string_view Rest;
};

// The server's last reply line, to name a refusal in its own words.
int KeepLastReply(CURL*, curl_infotype type, char* data, size_t size, void* userdata) {
  if (type != CURLINFO_HEADER_IN) return 0;
  auto* last = static_cast<std::string*>(userdata);
  last->assign(data, size);
  while (!last->empty() && (last->back() == '\r' || last->back() == '\n')) last->pop_back();
  return 0;
}

size_t ReadMessage(char* buffer, size_t size, size_t count, void* userdata) {
  auto* u = static_cast<TUpload*>(userdata);
  const size_t n = std::min(size * count, u->Rest.size());
  std::memcpy(buffer, u->Rest.data(), n);
  u->Rest.remove_prefix(n);
  return n;
}

}  // namespace

std::string MailCopyOf(std::string_view article, const std::vector<std::string>& to) {
  std::string out = "To: ";
  for (std::size_t i = 0; i < to.size(); ++i) {
    if (i > 0) out += ",\r\n ";
    out += to[i];
  }
  out += "\r\n";
  bool keep = false;
  while (!article.empty()) {
    const auto end = article.find("\r\n");
    const std::string_view line = article.substr(0, end);
    article.remove_prefix(end == std::string_view::npos ? article.size() : end + 2);
    if (line.empty()) break;  // the end of the headers
    // A folded line belongs to the header above it.
    if (line[0] != ' ' && line[0] != '\t') keep = IsMailHeader(line);
    if (keep) {
      out += line;
      out += "\r\n";
    }
  }
  out += "\r\n";
  out += article;
  return out;
}

std::vector<TMailCopyResult> SendMailCopies(const TSmtpRelay& server, const std::vector<std::string>& to,
                                            std::string_view message) {
  std::vector<TMailCopyResult> results;
  if (to.empty()) return results;
  TCurl h(curl_easy_init());
  const bool v6 = server.Host.find(':') != std::string::npos;
  const std::string url = "smtp://" + (v6 ? "[" + server.Host + "]" : server.Host) + ":" + std::to_string(server.Port);
  const std::string from = "<" + server.From + ">";
  char error[CURL_ERROR_SIZE];
  std::string lastReply;
  if (h) {
    curl_easy_setopt(h.get(), CURLOPT_DEBUGFUNCTION, KeepLastReply);
    curl_easy_setopt(h.get(), CURLOPT_DEBUGDATA, &lastReply);
    curl_easy_setopt(h.get(), CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(h.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(h.get(), CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(h.get(), CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h.get(), CURLOPT_READFUNCTION, ReadMessage);
    curl_easy_setopt(h.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h.get(), CURLOPT_ERRORBUFFER, error);
    // A password never crosses the wire in the clear.
    const bool login = !server.User.empty();
    curl_easy_setopt(h.get(), CURLOPT_USE_SSL, login ? CURLUSESSL_ALL : CURLUSESSL_TRY);
    if (login) {
      curl_easy_setopt(h.get(), CURLOPT_USERNAME, server.User.c_str());
      curl_easy_setopt(h.get(), CURLOPT_PASSWORD, server.Password.c_str());
    }
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(server.TotalSeconds);
  for (const auto& address : to) {
    TMailCopyResult r{address, {}};
    const std::string rcpt = "<" + address + ">";
    TCurlList list(curl_slist_append(nullptr, rcpt.c_str()));
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline - std::chrono::steady_clock::now()).count();
    if (!h || !list) {
      r.Error = "out of memory";
    } else if (left <= 0) {
      r.Error = "not tried: the mail server took more than " + std::to_string(server.TotalSeconds) + " s for the copies before it";
    } else {
      const long limit = std::min<long>(server.TimeoutSeconds, static_cast<long>(left));
      curl_easy_setopt(h.get(), CURLOPT_CONNECTTIMEOUT, limit);
      curl_easy_setopt(h.get(), CURLOPT_TIMEOUT, limit);
      TUpload upload{message};
      error[0] = '\0';
      curl_easy_setopt(h.get(), CURLOPT_MAIL_RCPT, list.get());
      curl_easy_setopt(h.get(), CURLOPT_READDATA, &upload);
      curl_easy_setopt(h.get(), CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
      const CURLcode rc = curl_easy_perform(h.get());
      if (rc != CURLE_OK) {
        r.Error = error[0] ? error : curl_easy_strerror(rc);
        if (!lastReply.empty() && (lastReply[0] == '4' || lastReply[0] == '5')) r.Error += " (" + lastReply + ")";
      }
      lastReply.clear();
      curl_easy_setopt(h.get(), CURLOPT_MAIL_RCPT, static_cast<curl_slist*>(nullptr));
    }
    results.push_back(std::move(r));
  }
  return results;
}
