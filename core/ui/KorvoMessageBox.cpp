/*
 * Chooses for each call between a modal box and the host log, by whether a host exists outside
 * quiet mode.
 */
#include "core/ui/KorvoMessageBox.h"

#include "host/sdk/HostLog.h"
#include "host/sdk/Interface.h"
#include "host/win/MessageBox.h"

namespace {

constexpr const char* kCaption = "Korvo 3";

LogLevel LevelOf(UINT type) {
  // Masks the icon bits: 0x30 (warning) gives Warning, 0x10 (error) gives Error, and any other
  // icon or none gives Info.
  switch (type & 0xF0) {
    case MB_ICONERROR:
      return LogLevel::Error;
    case MB_ICONWARNING:
      return LogLevel::Warning;
    default:
      return LogLevel::Info;
  }
}

}  // namespace

int ShowKorvoMessageBox(const char* text, UINT type) {
  Interface* core = GetCOREInterface();
  if (!core || core->GetQuietMode()) {
    GetHostLog().Add(LevelOf(type), kCaption, text ? text : "");
    return 0;
  }
  return MessageBoxA(core->GetMAXHWnd(), text ? text : "", kCaption, type);
}
