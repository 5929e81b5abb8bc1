#pragma once
// NNTP reply codes the gateway acts on (RFC 3977, RFC 4642, RFC 4643).
inline constexpr int kNntpPostingAllowed = 200;
inline constexpr int kNntpPostingProhibited = 201;
inline constexpr int kNntpClosingConnection = 205;
inline constexpr int kNntpArticleFollows = 220;
inline constexpr int kNntpHeadFollows = 221;
inline constexpr int kNntpArticlePosted = 240;
inline constexpr int kNntpAuthAccepted = 281;
inline constexpr int kNntpSendArticle = 340;
inline constexpr int kNntpPasswordRequired = 381;
inline constexpr int kNntpContinueWithTls = 382;
inline constexpr int kNntpServiceUnavailable = 400;  // also a throttled server's greeting
inline constexpr int kNntpInternalFault = 403;       // also a paused server's answer
inline constexpr int kNntpNoSuchArticleId = 430;
inline constexpr int kNntpDuplicateArticle = 435;  // at the start of a 441's text
inline constexpr int kNntpPostingNotPermitted = 440;
inline constexpr int kNntpPostingFailed = 441;
inline constexpr int kNntpAuthRequired = 480;
inline constexpr int kNntpAuthFailed = 481;
inline constexpr int kNntpAuthOutOfSequence = 482;
inline constexpr int kNntpEncryptionRequired = 483;
inline constexpr int kNntpUnknownCommand = 500;
inline constexpr int kNntpAccessDenied = 502;
inline constexpr int kNntpTlsNotPossible = 580;

// The classes of reply codes (RFC 3977 3.2.1): the first digit.
inline constexpr int kNntpFirstReply = 100;
inline constexpr int kNntpFirstTemporaryFailure = 400;
inline constexpr int kNntpFirstPermanentFailure = 500;
inline constexpr int kNntpPastLastReply = 600;
