// Palettes: 16 or 256 entries; a change to the palette of the screen shows at once.
#include <algorithm>

#include "platform/ddraw_internal.h"

sDdPalette::sDdPalette(const PALETTEENTRY* from, int32_t count) : count(count) {
  std::copy(from, from + count, entries);
  Adapter().census[kCensusPalette]++;
}

sDdPalette::~sDdPalette() { Adapter().census[kCensusPalette]--; }

HRESULT sDdPalette::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return E_NOINTERFACE;
}

HRESULT sDdPalette::GetEntries(DWORD flags, DWORD first, DWORD wanted, LPPALETTEENTRY out) {
  if (!out || first > DWORD(count) || wanted > DWORD(count) - first) return DDERR_INVALIDPARAMS;
  std::copy(entries + first, entries + first + wanted, out);
  return DD_OK;
}

HRESULT sDdPalette::SetEntries(DWORD flags, DWORD first, DWORD given, LPPALETTEENTRY from) {
  if (!from || first > DWORD(count) || given > DWORD(count) - first) return DDERR_INVALIDPARAMS;
  std::copy(from, from + given, entries + first);
  // A copy: showing the screen must not see the list change under it.
  const std::vector<sDdSurface*> shownOn = users;
  for (sDdSurface* surface : shownOn) surface->PaletteChanged();
  return DD_OK;
}
