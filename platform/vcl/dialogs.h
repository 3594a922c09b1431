// Message boxes and the open-file dialog. Both go through one interface: the program shows the
// toolkit's, and a test puts its own in place to read and answer them.
#pragma once

#include <string>

#include "platform/vcl/classes.h"

// The platform's message-box flags and answers.
#ifndef MB_OK
#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_ICONERROR 0x00000010u
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONWARNING 0x00000030u
#define MB_ICONINFORMATION 0x00000040u
#endif
#ifndef IDOK
#define IDOK 1
#define IDCANCEL 2
#define IDYES 6
#define IDNO 7
#endif

class TDialogs {
 public:
  virtual ~TDialogs() = default;
  // The answer (IDOK, IDCANCEL, IDYES, IDNO); closing a box answers IDCANCEL, or IDOK when OK
  // is its only button.
  virtual int MessageBox(const std::string& text, const std::string& caption, unsigned flags) = 0;
  // filter: "name|mask|name|mask...". True and the chosen path in fileName, or false.
  virtual bool OpenFile(const std::string& title, const std::string& filter, std::string& fileName) = 0;
};

// The dialogs in use; SetDialogs(nullptr) puts the toolkit's back.
TDialogs& Dialogs();
void SetDialogs(TDialogs* dialogs);

class TOpenDialog : public TComponent {
 public:
  using TComponent::TComponent;
  std::string Title;
  std::string Filter;
  std::string FileName;
  // True when the user chose a file; FileName is then its path.
  bool Execute();
};
