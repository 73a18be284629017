#pragma once
// The scripting listener's macro recorder. Code that changes things on the user's behalf switches it off around
// the change; Disable and Enable nest.

class MacroRecorder {
 public:
  virtual ~MacroRecorder();
  void Disable() { ++disabled_; }
  void Enable() {
    if (disabled_ > 0) --disabled_;
  }
  bool Enabled() const { return disabled_ == 0; }
  int DisableCount() const { return disabled_; }

 private:
  int disabled_ = 0;
};

extern MacroRecorder* macroRecorder;
