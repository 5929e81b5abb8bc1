#pragma once
#include <QApplication>
#include <QPointer>

#include <exception>
#include <functional>
#include <string>

// The application object: the message loop, the failure and hint events.
class TApplication : public QApplication {
  Q_OBJECT
public:
  TApplication(int& argc, char** argv);
  ~TApplication() override;

  // Failures that reach the message loop; without a handler they are rethrown.
  std::function<void(const std::exception&)> OnException;
  // Called whenever the current hint changes, also to the empty text.
  std::function<void()> OnHint;

  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& hint);

  // The window of the program that was active last; it stays so while another
  // program has the focus.
  QWidget* ActiveForm() const;

  // The program's title, the caption of its message boxes; window captions stay as each window sets them.
  std::string Title() const;
  void SetTitle(const std::string& title);

  // Asks the message loop to end.
  void Terminate();
  bool Terminated() const { return FTerminated; }
  // Ends the process at once: no close query, nothing saved.
  [[noreturn]] static void Halt(int code = 0);

  bool notify(QObject* receiver, QEvent* event) override;

  // Hands a failure to the handler as the message loop would.
  void HandleException(const std::exception& e);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  std::string FHint;
  std::string FTitle;
  QPointer<QWidget> FActiveForm;
  bool FTerminated = false;
};

TApplication* Application();
