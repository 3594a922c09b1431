/*
 * Sends message boxes and the open-file dialog through one replaceable TDialogs pointer, which
 * starts at the Qt implementation. TOpenDialog::Execute and TApplication::MessageBox both fetch it
 * through Dialogs() at each call, so a replacement takes effect at once. The Qt side turns flag
 * bits into an icon and buttons, and the button pressed back into an ID.
 */
#include "platform/vcl/dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

#include "platform/vcl/forms.h"
#include "platform/vcl/qt_bridge.h"

namespace {

// "Backup files|*.xbk" as the toolkit writes it: "Backup files (*.xbk)".
QString QtFilter(const std::string& filter) {
  const QStringList parts = ToQString(filter).split('|');
  QStringList out;
  // Parts are taken in pairs, so a last name without a mask is dropped. "A|*.a;*.b" becomes "A
  // (*.a *.b)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
    out << parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
  return out.join(";;");
}

class QtDialogs : public TDialogs {
 public:
  int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override {
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(ToQString(caption));
    box.setText(ToQString(text));
    // The second hex digit picks the icon and the lowest one the buttons: 0x34 gives a warning
    // icon with Yes and No.
    switch (flags & 0xF0u) {
      case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
      case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
      case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
      case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
      default: break;
    }
    switch (flags & 0x0Fu) {
      case MB_OKCANCEL: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
      case MB_YESNOCANCEL: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel); break;
      case MB_YESNO: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
      default: box.setStandardButtons(QMessageBox::Ok); break;
    }
    switch (box.exec()) {
      case QMessageBox::Yes: return IDYES;
      case QMessageBox::No: return IDNO;
      case QMessageBox::Ok: return IDOK;
      default: return (flags & 0x0Fu) == MB_OK ? IDOK : IDCANCEL;
    }
  }

  bool OpenFile(const std::string& title, const std::string& filter, std::string& fileName) override {
    const QString path = QFileDialog::getOpenFileName(QApplication::activeWindow(), ToQString(title),
                                                      ToQString(fileName), QtFilter(filter));
    if (path.isEmpty()) return false;
    fileName = FromQString(path);
    return true;
  }
};

QtDialogs qtDialogs;
TDialogs* current = &qtDialogs;

}  // namespace

TDialogs& Dialogs() { return *current; }
// The pointer is kept but not owned, so the caller's object must live until it is replaced.
// current is never null, which Dialogs() relies on.
void SetDialogs(TDialogs* dialogs) { current = dialogs ? dialogs : &qtDialogs; }

bool TOpenDialog::Execute() {
  // Working on a copy keeps FileName unchanged when the dialog returns false, even if the
  // implementation wrote to its argument.
  std::string chosen = FileName;
  if (!Dialogs().OpenFile(Title, Filter, chosen)) return false;
  FileName = chosen;
  return true;
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
  return Dialogs().MessageBox(text, caption.empty() ? Title : caption, flags);
}
