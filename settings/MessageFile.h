#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "DialogSeam.h"

// The nine texts of a message. The first eight are in the order of the
// file's header records.
struct TMessageTexts {
  std::string From, Groups, Subject, Organization, CC, ReplyTo, Signature, OtherHeaders;
  std::string Body;

  static constexpr int RecordCount = 8;
  std::array<std::string*, RecordCount> Records() {
    return {&From, &Groups, &Subject, &Organization, &CC, &ReplyTo, &Signature, &OtherHeaders};
  }
  std::array<const std::string*, RecordCount> Records() const {
    return {&From, &Groups, &Subject, &Organization, &CC, &ReplyTo, &Signature, &OtherHeaders};
  }
  bool operator==(const TMessageTexts&) const = default;
};

// The first five bytes of every message file.
inline constexpr std::string_view MessageFileMagic{"\x07\x08PMR", 5};

// One header record: a 4-byte little-endian length, then the bytes.
void AppendField(std::string& block, std::string_view text);
// Removes the first record from the front of the block and answers its text;
// an empty block gives the empty text. Fails with "Invalid message file header".
std::string TakeField(std::string& block);

// The file's bytes: the own format with headers, or the body alone.
std::string EncodeMessageFile(const TMessageTexts& texts, bool withHeaders);
// Decodes a whole file into `texts`. A file without the magic is the body alone
// and the other texts stay; the answer says whether the header texts were
// replaced. On a failure `texts` is untouched.
bool DecodeMessageFile(std::string_view content, TMessageTexts& texts);

void WriteMessageFile(const std::string& fileName, const TMessageTexts& texts, bool withHeaders);
bool ReadMessageFile(const std::string& fileName, TMessageTexts& texts);

// What the save, load and close flows need of the composer window.
class TMessageWindow {
public:
  virtual ~TMessageWindow() = default;
  virtual TMessageTexts MessageTexts() const = 0;
  // Puts loaded texts into the controls; the eight header texts only when
  // `withHeaders` (a plain file changes the body alone).
  virtual void SetMessageTexts(const TMessageTexts& texts, bool withHeaders) = 0;
  virtual bool Modified() const = 0;
  virtual void SetModified(bool value) = 0;
  virtual void UpdateCommandState() = 0;
};

inline constexpr const char* MessageFileFilter =
    "Message with headers (*.PMR)|*.PMR|Plain message text (*.TXT)|*.TXT";

// The window's two file dialogs and the save, load and close flows over them.
class TMessageFiles {
public:
  explicit TMessageFiles(TMessageWindow& window);

  TFileDialogOptions SaveDialog1;
  TFileDialogOptions OpenDialog1;

  // Both dialogs start in this folder (the program's, when the window is shown).
  void SetInitialDir(const std::string& dir);

  // True when a file was written.
  bool SaveMessage();
  void LoadMessage();
  // Whether the window may close; offers to save a modified message.
  bool FormCloseQuery();

private:
  TMessageWindow& FWindow;
};
