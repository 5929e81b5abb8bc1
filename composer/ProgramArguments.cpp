/*
 * Turns the raw argument list into answers for start-up: whether help or the version is wanted,
 * whether the line is bad, and which file or news target it names. Each query builds its own
 * TProgramParser, which drops the engine's and Qt's options and parses the rest, so no result is
 * kept between calls and the queries can come in any order. TakeCommandLine is the one that may
 * end the process, and it needs the application object. Refusal holds the rules that parsing alone
 * cannot check, and both TakeCommandLine and FailsWithoutDisplay rely on it.
 */
#include "BuildConfig.h"
#include "composer/ProgramArguments.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QUrl>

#include <cstdio>
#include <cstdlib>

#include "support/QtString.h"

namespace {

const QString kEngineArguments = QStringLiteral("--webEngineArgs");

// The options QGuiApplication and QApplication take out of the command line;
// those of the first list take the next argument as their value.
const char* const kQtValueOptions[] = {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
                                       "geometry", "qwindowicon", "icon", "qwindowtitle", "title", "display", "name",
                                       "session", "style", "stylesheet"};
const char* const kQtFlagOptions[] = {"reverse", "widgetcount", "nograb", "dograb", "sync", "testability",
                                      "qmljsdebugger"};

bool IsIn(const QString& name, const auto& list) {
  for (const char* o : list)
    if (name == QLatin1String(o)) return true;
  return false;
}

// The arguments without Qt's own options, as the application object leaves them.
QStringList WithoutQtOptions(const QStringList& args) {
  // Follows Qt's spelling: one or two dashes, with the value after "=" or as the next argument.
  // "-style fusion" loses both arguments, "-style=fusion" just the one, and "--followup" stays
  // because it is in neither list.
  QStringList out;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    // What follows "--" is positional, so a file called "-style" after it must survive. The "--"
    // itself stays, as the parser needs it too.
    if (i > 0 && a == QLatin1String("--")) {
      out << args.mid(i);
      break;
    }
    // The program name at index 0 is kept because the parser skips the first entry. A lone "-" is
    // no option.
    if (i == 0 || !a.startsWith(QLatin1Char('-')) || a.size() == 1) {
      out << a;
      continue;
    }
    QString name = a.mid(a.startsWith(QLatin1String("--")) ? 2 : 1);
    const qsizetype equals = name.indexOf(QLatin1Char('='));
    if (equals >= 0) name.truncate(equals);
    if (IsIn(name, kQtValueOptions)) {
      // Skips the separate value, which would otherwise be read as a message file. When the option
      // comes last, i passes the end and the loop stops.
      if (equals < 0) ++i;
    } else if (!IsIn(name, kQtFlagOptions)) {
      out << a;
    }
  }
  return out;
}

// The same parser for every use, so --help describes what is read.
class TProgramParser : public QCommandLineParser {
public:
  // Uses parse(), which only records the outcome, so queries can be made without printing or
  // exiting. Options must be added before it runs.
  explicit TProgramParser(const QStringList& args) {
    QCoreApplication::setApplicationVersion(QStringLiteral(PELLOMAR_VERSION));
    setApplicationDescription(
        QCoreApplication::translate("ProgramArguments", "Writes Usenet articles and posts them through a web posting service."));
    // "-reverse" (a Qt option) must not read as -r -e -v ...
    setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    addHelpOption();
    addVersionOption();
    addOption({QStringLiteral("cancel"),
               QCoreApplication::translate("ProgramArguments", "Cancel the article of a sent copy (from the Sent folder), after one question."),
               QCoreApplication::translate("ProgramArguments", "file")});
    addOption({QStringLiteral("followup"),
               QCoreApplication::translate("ProgramArguments", "Starts a followup to the article with this Message-ID."),
               QCoreApplication::translate("ProgramArguments", "message-id")});
    addPositionalArgument(QCoreApplication::translate("ProgramArguments", "file"),
                          QCoreApplication::translate("ProgramArguments",
                                                      "A message file (*.PMR) or a plain text file to open, or a news: "
                                                      "link: news:<message-id> starts a followup, news:<group> a "
                                                      "message to the group."),
                          QCoreApplication::translate("ProgramArguments", "[file]"));
    // Without the engine's marker indexOf gives -1, and mid(0, -1) is the whole list; with the
    // marker at index 3, arguments 0 to 2 remain.
    FOwnArguments = WithoutQtOptions(args.mid(0, args.indexOf(kEngineArguments)));
    FParsed = parse(FOwnArguments);
  }
  const QStringList& OwnArguments() const { return FOwnArguments; }
  bool Parsed() const { return FParsed; }

private:
  // Kept so that process() can be run on the same filtered list that parse() saw.
  QStringList FOwnArguments;
  bool FParsed = false;
};

}  // namespace

QStringList ArgumentList(int argc, char** argv) {
  QStringList list;
  for (int i = 0; i < argc; ++i) list << QString::fromLocal8Bit(argv[i]);
  return list;
}

// Doesn't look at Parsed(), so a request for help counts even beside an option that is unknown.
bool AsksForInformation(const QStringList& args) {
  // Unknown options are allowed here: Qt's own are still among them.
  const TProgramParser parser(args);
  return parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all")) ||
         parser.isSet(QStringLiteral("version"));
}

namespace {

// Why a command line that parses is still wrong, or nullptr.
const char* Refusal(const TProgramParser& parser, const QStringList& args) {
  const QStringList positional = parser.positionalArguments();
  if (positional.size() > 1) return QT_TRANSLATE_NOOP("ProgramArguments", "%1: only one message file can be given (see --help)");
  if (parser.isSet(QStringLiteral("followup")) && !positional.isEmpty())
    return QT_TRANSLATE_NOOP("ProgramArguments", "%1: --followup takes no message file (see --help)");
  const TNewsTarget target = NewsTargetArgument(args);
  // A target is demanded only for --followup or a news link. A plain file name that yields none
  // passes.
  if (target.Kind == TNewsTarget::TKind::None &&
      (parser.isSet(QStringLiteral("followup")) || (!positional.isEmpty() && IsNewsUrl(FromQ(positional.first())))))
    return QT_TRANSLATE_NOOP("ProgramArguments",
                             "%1: the news: link or the Message-ID names no article or newsgroup (see --help)");
  return nullptr;
}

}  // namespace

bool FailsWithoutDisplay(const QStringList& args) {
  // A variable that is set but empty counts as missing.
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    if (!qEnvironmentVariableIsEmpty(variable)) return false;
  const QStringList own = args.mid(0, args.indexOf(kEngineArguments));
  for (const QString& a : own) {
    // After "--" a word such as "-platform" is a file name, not a choice of platform.
    if (a == QLatin1String("--")) break;
    if (a == QLatin1String("-platform") || a == QLatin1String("--platform") || a.startsWith(QLatin1String("-platform=")))
      return false;
  }
  const TProgramParser parser(args);
  // Refusal is asked only about a line that parsed.
  return !parser.Parsed() || Refusal(parser, args) != nullptr;
}

void TakeCommandLine(const QStringList& args) {
  TProgramParser parser(args);
  // Ends the process itself for help, the version or a parse error, so Refusal below sees only
  // lines that parsed.
  parser.process(parser.OwnArguments());
  if (const char* why = Refusal(parser, args)) {
    std::fprintf(stderr, "%s\n",
                 qPrintable(QCoreApplication::translate("ProgramArguments", why).arg(QCoreApplication::applicationName())));
    std::exit(EXIT_FAILURE);
  }
}

std::string CancelFileArgument(const QStringList& args) {
  const TProgramParser parser(args);
  return parser.Parsed() && parser.isSet(QStringLiteral("cancel")) ? FromQ(parser.value(QStringLiteral("cancel"))) : std::string();
}

// Names at most one file. Further ones are turned down by Refusal, not here.
std::vector<std::string> MessageFileArguments(const QStringList& args) {
  const TProgramParser parser(args);
  if (!parser.Parsed() || parser.positionalArguments().isEmpty()) return {};
  const QString first = parser.positionalArguments().first();
  if (IsNewsUrl(FromQ(first))) return {};
  // The desktop may hand a file over as a file: URL.
  if (first.startsWith(QLatin1String("file:"))) return {FromQ(QUrl(first).toLocalFile())};
  return {FromQ(first)};
}

TNewsTarget NewsTargetArgument(const QStringList& args) {
  const TProgramParser parser(args);
  if (!parser.Parsed()) return {};
  // --followup comes before a positional argument; Refusal turns down a line that has both.
  if (parser.isSet(QStringLiteral("followup"))) return ArticleTarget(FromQ(parser.value(QStringLiteral("followup"))));
  if (parser.positionalArguments().isEmpty()) return {};
  return ParseNewsUrl(FromQ(parser.positionalArguments().first()));
}
