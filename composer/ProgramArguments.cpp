#include "BuildConfig.h"
#include "composer/ProgramArguments.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

#include "support/QtString.h"

namespace {

const QString kEngineArguments = QStringLiteral("--webEngineArgs");

// The same parser for every use, so --help describes what is read.
class TProgramParser : public QCommandLineParser {
public:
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
    addPositionalArgument(QCoreApplication::translate("ProgramArguments", "file"),
                          QCoreApplication::translate("ProgramArguments", "A message file (*.PMR) or a plain text file to open."),
                          QCoreApplication::translate("ProgramArguments", "[file]"));
    FOwnArguments = args.mid(0, args.indexOf(kEngineArguments));
    FParsed = parse(FOwnArguments);
  }
  const QStringList& OwnArguments() const { return FOwnArguments; }
  bool Parsed() const { return FParsed; }

private:
  QStringList FOwnArguments;
  bool FParsed = false;
};

}  // namespace

QStringList ArgumentList(int argc, char** argv) {
  QStringList list;
  for (int i = 0; i < argc; ++i) list << QString::fromLocal8Bit(argv[i]);
  return list;
}

bool AsksForInformation(const QStringList& args) {
  // Unknown options are allowed here: Qt's own are still among them.
  const TProgramParser parser(args);
  return parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all")) ||
         parser.isSet(QStringLiteral("version"));
}

void TakeCommandLine(const QStringList& args) {
  TProgramParser parser(args);
  parser.process(parser.OwnArguments());
  if (parser.positionalArguments().size() > 1) {
    std::fprintf(stderr, "%s\n",
                 qPrintable(QCoreApplication::translate("ProgramArguments", "%1: only one message file can be given (see --help)")
                                .arg(QCoreApplication::applicationName())));
    std::exit(EXIT_FAILURE);
  }
}

std::string CancelFileArgument(const QStringList& args) {
  const TProgramParser parser(args);
  return parser.Parsed() && parser.isSet(QStringLiteral("cancel")) ? FromQ(parser.value(QStringLiteral("cancel"))) : std::string();
}

std::vector<std::string> MessageFileArguments(const QStringList& args) {
  const TProgramParser parser(args);
  if (!parser.Parsed() || parser.positionalArguments().isEmpty()) return {};
  return {FromQ(parser.positionalArguments().first())};
}
