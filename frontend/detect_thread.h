// The detection thread: asks the recorder library whether one CD/DVD drive can record. What it
// finds goes into its own answer record, shared with the detection that started it and nothing
// else, so an answer that comes after the detection gave up is never taken for another drive.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

inline constexpr uint32_t kRecorderUndecided = 65535;

class TDetectAnswer {
 public:
  // The name and the answer together, so nobody sees one without the other.
  void Publish(uint32_t type, const std::string& name);
  // The thread ended (with or without an answer).
  void Finish();

  bool Answered() const;
  bool Finished() const;
  uint32_t Type() const;  // kRecorderUndecided until answered
  std::string Name() const;

 private:
  mutable std::mutex lock_;
  bool answered_ = false;
  bool finished_ = false;
  uint32_t type_ = kRecorderUndecided;
  std::string name_;
};

class TDetectThread {
 public:
  explicit TDetectThread(std::shared_ptr<TDetectAnswer> answer) : answer_(std::move(answer)) {}

  std::string Drive;  // letter and colon, "E:"

  void Execute();
  void Terminate() { terminated_ = true; }

 private:
  void Probe();

  std::shared_ptr<TDetectAnswer> answer_;
  std::atomic<bool> terminated_{false};
};
