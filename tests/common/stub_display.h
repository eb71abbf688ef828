// A display with nothing behind it: every operation a concrete driver must supply does nothing
// and answers 0. A test overrides the few it looks at.
#pragma once

#include "framework/display.h"

// Gives tests a concrete sDisplay whose overrides have empty bodies or return 0 or nullptr. It
// keeps no state of its own and looks at no argument, so its calls need no order and leave what
// they are given untouched. A test derives from it and overrides just the calls it watches. The
// two using-declarations keep any other FillRect and FrameRect overloads of the base callable,
// which the overrides of the same names would otherwise hide.
class sStubDisplay : public sDisplay {
 public:
  using sDisplay::FillRect;
  using sDisplay::FrameRect;

  void SetDisplayMode(sDisplayMode&) override {}
  void SetPalette(const sColor*) override {}
  void PrepareImages(const sDisplayMode&) override {}
  void UploadImages() override {}
  void Reserved(int32_t, int32_t) override {}
  void FreeImages() override {}
  void BeginFrame(sBitmap*) override {}
  void Flip() override {}
  void Begin3D(const sRect*) override {}
  void End3D() override {}
  void LockBitmap(sBitmap&) override {}
  void UnlockBitmap() override {}
  int32_t GetBufferIndex() override { return 0; }
  void SetPointer(bool, int32_t, int32_t) override {}
  void SetClip(const sRect*) override {}
  void ClearClip() override {}
  void PutPixel(uint32_t, int32_t, int32_t) override {}
  int32_t HLine(uint32_t, int32_t, int32_t, int32_t) override { return 0; }
  int32_t VLine(uint32_t, int32_t, int32_t, int32_t) override { return 0; }
  void Line(uint32_t, int32_t, int32_t, int32_t, int32_t) override {}
  int32_t FillRect(uint32_t, int32_t, int32_t, int32_t, int32_t) override { return 0; }
  void FrameRect(uint32_t, int32_t, int32_t, int32_t, int32_t) override {}
  int32_t DrawImage(sImage&, sBlitRect&) override { return 0; }
  void DrawMono(sImage&, sBlitRect&, uint32_t) override {}
  void DrawMonoOpaque(sImage&, sBlitRect&, uint32_t, uint32_t) override {}
  void DrawBitmap(sBitmap&, sBlitRect&) override {}
  // Both vertex calls hand back nullptr, so a test of code that writes vertices through the result
  // must override them with storage of its own.
  sVertex* SetVertexCount(int32_t) override { return nullptr; }
  sVertex* GetVertices(int32_t) override { return nullptr; }
  void SetRenderMode(uint32_t) override {}
  void SetTexture(sImage*) override {}
  void SetColor(int32_t, int32_t, int32_t, int32_t) override {}
  void SetColor(const sColor&) override {}
  void DrawStrip(int32_t) override {}
  void DrawFan(int32_t) override {}
};
