// The class ground of the VCL-like layer: objects, owned components, string lists, the
// shift state of key and mouse events, and the one dispatcher every event handler runs through.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TObject {
 public:
  virtual ~TObject() = default;
};

// A component frees the components it owns, newest first; one freed early leaves its owner's list.
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return owner_; }
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const { return components_.at(index); }

 private:
  TComponent* owner_;
  std::vector<TComponent*> components_;
};

using TNotifyEvent = std::function<void(TObject* sender)>;

enum TShiftFlag : uint8_t { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16 };
using TShiftState = uint8_t;

// Runs an event handler. An error that escapes it goes to the application's error event and
// stops there: the handler's window stays as the handler left it.
void DispatchEvent(TObject* sender, const std::function<void()>& handler);

// Fires an event when it is assigned, through the dispatcher.
template <typename Event, typename... Args>
void FireEvent(TObject* sender, const Event& event, Args&&... args) {
  if (event) DispatchEvent(sender, [&] { event(std::forward<Args>(args)...); });
}

// Lines of text; lookups ignore letter case as the VCL's string lists do by default.
class TStrings {
 public:
  std::function<void()> OnChange;

  int Count() const { return static_cast<int>(lines_.size()); }
  const std::string& operator[](int index) const { return lines_.at(index); }
  void Set(int index, const std::string& line);
  int Add(const std::string& line);
  void Insert(int index, const std::string& line);
  void Delete(int index);
  void Clear();
  int IndexOf(const std::string& line) const;
  // Every line followed by CR LF.
  std::string Text() const;
  // Splits at CR LF, CR or LF; a last line without a break counts.
  void SetText(const std::string& text);
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  void Changed();
  std::vector<std::string> lines_;
};
