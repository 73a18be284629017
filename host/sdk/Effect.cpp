/*
 * Provides the default behaviour of the render-effect bases. SpecialFX keeps its name as an
 * optional chunk and reports its stored on/off switch; Effect reports the render-effect superclass
 * and does nothing in Apply.
 */
#include "host/sdk/Effect.h"

#include "host/sdk/ChunkIO.h"

SpecialFX::~SpecialFX() = default;
EffectParamDlg* SpecialFX::CreateParamDialog(IRendParams*) {
  return nullptr;
}
BOOL SpecialFX::Active(TimeValue) {
  return active_;
}

IOResult SpecialFX::Save(ISave* isave) {
  if (name.isNull()) return IO_OK;
  isave->BeginChunk(SPECIALFX_NAME_CHUNK);
  const IOResult r = isave->WriteCString(name.data());
  isave->EndChunk();
  return r;
}

IOResult SpecialFX::Load(ILoad* iload) {
  IOResult r;
  while ((r = iload->OpenChunk()) == IO_OK) {
    if (iload->CurChunkID() == SPECIALFX_NAME_CHUNK) {
      CStr loaded;
      if (iload->ReadCString(&loaded) != IO_OK) return IO_ERROR;
      name = loaded;
    }
    if (iload->CloseChunk() != IO_OK) return IO_ERROR;
  }
  // Only reaching the end of the chunk list counts as success; any other status that stops the
  // loop is returned as an error.
  return r == IO_END ? IO_OK : IO_ERROR;
}

CheckAbortCallback::~CheckAbortCallback() = default;

Effect::~Effect() = default;
SClass_ID Effect::SuperClassID() {
  return RENDER_EFFECT_CLASS_ID;
}
void Effect::Apply(TimeValue, Bitmap*, RenderGlobalContext*, CheckAbortCallback*) {}
