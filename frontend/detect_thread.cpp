/*
 * Probes one drive through the recorder library and hands the result over in a TDetectAnswer,
 * whose fields are read and written under its mutex. Execute runs Probe and then marks the answer
 * finished. Finished without Answered means that the drive stays undecided.
 */
#include "frontend/detect_thread.h"

#include <cstring>
#include <vector>

#include "platform/cdrw/cdrw.h"

void TDetectAnswer::Publish(uint32_t type, const std::string& name) {
  std::lock_guard<std::mutex> guard(lock_);
  name_ = name;
  type_ = type;
  answered_ = true;
}

void TDetectAnswer::Finish() {
  std::lock_guard<std::mutex> guard(lock_);
  finished_ = true;
}

bool TDetectAnswer::Answered() const {
  std::lock_guard<std::mutex> guard(lock_);
  return answered_;
}

bool TDetectAnswer::Finished() const {
  std::lock_guard<std::mutex> guard(lock_);
  return finished_;
}

uint32_t TDetectAnswer::Type() const {
  std::lock_guard<std::mutex> guard(lock_);
  return type_;
}

std::string TDetectAnswer::Name() const {
  std::lock_guard<std::mutex> guard(lock_);
  return name_;
}

void TDetectThread::Execute() {
  // A fault inside the library leaves the drive undecided.
  try {
    Probe();
  } catch (...) {
  }
  // Placed after the catch, so a probe that threw is also reported as ended.
  answer_->Finish();
}

void TDetectThread::Probe() {
  HANDLE device = nullptr;
  // Returning without Publish leaves the type at kRecorderUndecided, unlike the 0 published when
  // the device opens but its query fails.
  if (NtCdRec_OpenDeviceA(Drive.c_str(), &device) != 0) return;
  try {
    std::vector<uint8_t> record(NTCDREC_DEVICE_INFO_SIZE, 0);
    auto* info = reinterpret_cast<NTCDREC_DEVICE_INFO*>(record.data());
    if (!terminated_) {
      // A record the library did not fill names no recorder.
      if (NtCdRec_GetDeviceInfo(device, info) != 0) {
        answer_->Publish(0, "");
      } else {
        // strnlen stops at the field's size, so a name that fills it without a NUL is not read
        // past its end.
        std::string name(info->DeviceName, strnlen(info->DeviceName, sizeof info->DeviceName));
        answer_->Publish(NtCdRecIsRecorderClass(NtCdRecDeviceClass(info)) ? 1 : 0, name);
      }
    }
  } catch (...) {
  }
  try {
    NtCdRec_CloseDevice(device);
  } catch (...) {
  }
}
