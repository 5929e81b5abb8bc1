#pragma once
// NNTP reply codes the gateway acts on (RFC 3977, RFC 4642, RFC 4643).
namespace NntpReply {
inline constexpr int ServiceAvailablePosting = 200;
inline constexpr int ServiceAvailableNoPosting = 201;
inline constexpr int ClosingConnection = 205;
inline constexpr int HeadFollows = 221;
inline constexpr int ArticlePosted = 240;
inline constexpr int AuthAccepted = 281;
inline constexpr int SendArticle = 340;
inline constexpr int PasswordRequired = 381;
inline constexpr int ContinueWithTls = 382;
inline constexpr int ServiceUnavailable = 400;  // also "throttled" from INN
inline constexpr int InternalFault = 403;
inline constexpr int NoSuchArticleId = 430;
inline constexpr int DuplicateArticle = 435;  // inside a 441 reply to POST
inline constexpr int PostingNotPermitted = 440;
inline constexpr int PostingFailed = 441;
inline constexpr int AuthRequired = 480;
inline constexpr int AuthFailed = 481;
inline constexpr int AuthOutOfSequence = 482;
inline constexpr int EncryptionRequired = 483;
inline constexpr int UnknownCommand = 500;
inline constexpr int AccessDenied = 502;
inline constexpr int TlsNotPossible = 580;
}  // namespace NntpReply
