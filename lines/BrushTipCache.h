#pragma once
// BrushTipCache: a brush detail's tip values of one time, as plain data that a draw keeps for itself, so that its
// tiles belong to its own time whatever else updates the detail meanwhile. The tip values of one time: the "basic"
// block's parameters under their names (`size` at least 0.001, `hSpace` and `vSpace` at least 0, the integers held to
// their ranges) and the terms derived from them.
struct BrushTipCache {
  float mapOpacity = 100.0f;
  int mapEnable = 1;
  int type = 2;
  float stretch = 0.0f;
  float stretchRnd = 0.0f;
  float angle = 0.0f;  // degrees
  float angleRnd = 0.0f;
  float groove = 0.0f;
  int grooveNum = 5;
  float size = 16.0f;
  float sizeRnd = 80.0f;
  float anti = 50.0f;
  float hSpace = 10.0f;
  float hSpaceRnd = 100.0f;
  float vSpace = 10.0f;
  float vSpaceRnd = 100.0f;
  float dampStart = 100.0f;
  float dampEnd = 100.0f;

  // Derived terms (Derive).
  float cellWidth = 0.0f;     // 2 size + hSpace
  float cellHeight = 0.0f;    // 2 size + vSpace
  float dotSpread = 0.0f;     // 1 + 0.75 anti/100
  float dotReach = 0.0f;      // (1 + sizeRnd/100) dotSpread size
  float edgeSoftness = 0.0f;  // (1 - anti/100) 0.9, bent where negative
  float dampStartSq = 0.0f;   // dampStart^2 / 10000
  float dampEndSq = 0.0f;
  float dampInvRange = 0.0f;  // 1 / |dampStartSq - dampEndSq|; infinite when they are equal (then never used)

  void Derive();
};
