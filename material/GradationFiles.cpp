#include "material/GradationFiles.h"

#include <algorithm>
#include <vector>

#include "core/Settings.h"
#include "core/ini/IniSerializers.h"
#include "host/sdk/Hold.h"
#include "material/Kvo3Mtl.h"
#include "material/Kvo3Zone.h"
#include "resources/resource.h"

constinit LibStatic<MemIniHandler> gradationIni;
constinit LibStatic<MemIniHandler> gradationPresetIni;

namespace {

constexpr const char* kZoneNumKey = "ZoneNum";

void ConstructStore(LibStatic<MemIniHandler>& store, const char* name, const char* fileName) {
  MemIniHandler& s = store.Construct(name, GetSettingsFolder(), fileName);
  // A missing file is an empty store; one that cannot be read leaves it empty too, and the file is kept as it is.
  s.LoadFile(s.GetPath());
}

// Stroke flags follow the zone's strokes, which a gradation does not carry.
bool GradationParam(ParamID id) {
  return id != Kvo3Zone::kStrokeEnable;
}

void ZonePrefix(char (&prefix)[kIniTextSize], int i) {
  FormatText128(prefix, "%d_", i);
}

}  // namespace

void ConstructGradationStores() {
  ConstructStore(gradationIni, "gradation default store", kFileGradationIni);
  ConstructStore(gradationPresetIni, "gradation preset store", kFileGradationPresets);
}

void WriteGradationSection(IniHandler* store, Kvo3Mtl* material, const char* section) {
  if (!store || !material) return;
  const int n = material->getZoneNum();
  store->WriteInt(section, kZoneNumKey, n);
  // An empty entry writes a new zone's values: otherwise the keys an older gradation left at its index would be
  // read back as a zone this material never had.
  Kvo3Zone* blank = nullptr;
  for (int i = 0; i < n; ++i) {
    Kvo3Zone* zone = material->GetZone(i);
    if (!zone) {
      if (!blank) blank = dynamic_cast<Kvo3Zone*>(static_cast<ReferenceTarget*>(theKvo3ZoneDesc->Create(FALSE)));
      zone = blank;
    }
    if (!zone) continue;
    char prefix[kIniTextSize];
    ZonePrefix(prefix, i);
    SaveParamBlockToIni(store, section, zone->GetParamBlock(0), GradationParam, prefix);
  }
  if (blank) blank->DeleteThis();
}

int ReadGradationSection(IniHandler* store, Kvo3Mtl* material, const char* section, bool withUndo) {
  if (!store || !material) return 0;
  int count = 0;
  if (!store->ReadInt(section, kZoneNumKey, count) || count <= 0) return 0;
  // A hand-edited or damaged file may name any count: no more zones are built than the table can take.
  if (count > Kvo3Mtl::kMaxZones) {
    Kvo3Mtl::WarnZoneLimit();
    count = Kvo3Mtl::kMaxZones;
  }

  std::vector<Kvo3Zone*> made;
  for (int i = 0; i < count; ++i) {
    auto* zone = dynamic_cast<Kvo3Zone*>(static_cast<ReferenceTarget*>(theKvo3ZoneDesc->Create(FALSE)));
    if (!zone) {
      // Nothing references the zones made so far: they go with the failed read, and the material keeps its table.
      for (Kvo3Zone* z : made) z->DeleteThis();
      return 0;
    }
    made.push_back(zone);
  }

  if (withUndo) theHold.Begin();
  Tab<ReferenceTarget*> table;
  for (int i = 0; i < count; ++i) {
    char prefix[kIniTextSize];
    ZonePrefix(prefix, i);
    Kvo3Zone* zone = made[static_cast<size_t>(i)];
    LoadParamBlockFromIni(store, section, zone->GetParamBlock(0), GradationParam, prefix);
    ReferenceTarget* r = zone;
    table.Append(1, &r);
  }
  material->setZone(table);
  material->SelectZone(0);
  if (withUndo) theHold.Accept(LoadResString(IDS_PARAM_CHANGE));
  return 1;
}
