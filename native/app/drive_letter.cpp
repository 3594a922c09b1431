/*
 * Turns a drive letter into an index; C and c both give 2.
 */
#include "native/app/drive_letter.h"

int32_t DriveLetterToIndex(WCHAR c) {
  if (c >= u'a' && c <= u'z') return c - u'a';
  if (c >= u'A' && c <= u'Z') return c - u'A';
  return -1;
}
