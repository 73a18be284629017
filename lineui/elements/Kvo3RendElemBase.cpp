#include "lineui/elements/Kvo3RendElemBase.h"

#include "core/Settings.h"
#include "core/ini/IniSerializers.h"
#include "host/sdk/Hold.h"
#include "resources/resource.h"

bool IsElementPresetParam(ParamID id) {
  return id > BaseRenderElement::kBitmapParam;
}

bool SaveElementPreset(MemIniHandler* store, const char* preset, IParamBlock2* block) {
  // Any key and value of the block are storable; only the user's name can make the section unreadable.
  if (!store || !block || !IniHandler::Storable(preset, "key", "")) return false;
  SaveParamBlockToIni(store, preset, block, IsElementPresetParam);
  return true;
}

int LoadElementPreset(MemIniHandler* store, const char* preset, IParamBlock2* block) {
  if (!store || !block || !preset || !store->FindSection(preset, false)) return 0;
  theHold.Begin();
  const int complete = LoadParamBlockFromIni(store, preset, block, IsElementPresetParam);
  theHold.Accept(LoadResString(IDS_PARAM_CHANGE));
  return complete;
}

MemIniHandler& ConstructElementPresetStore(LibStatic<MemIniHandler>& store, const char* traceName,
                                           const char* fileName) {
  MemIniHandler& s = store.Construct(traceName, GetSettingsFolder(), fileName);
  // A missing file is an empty store; one that cannot be read leaves it empty too, and the file is kept as it is.
  s.LoadFile(s.GetPath());
  return s;
}
