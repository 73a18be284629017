#pragma once
// Kvo3ZoneOwner: what a gradation zone asks of the toon material that holds it when the user moves the zone's
// range or changes its colour. The material implements it and registers itself with each zone it takes
// (Kvo3Zone::SetOwner); a zone without an owner asks nobody.

class Kvo3Zone;

class Kvo3ZoneOwner {
 public:
  // zone's range moved: pull it back inside its neighbours' starts and ends, and make the neighbours meet it
  // instead of overlapping it.
  virtual void ClampZoneNeighbours(Kvo3Zone* zone) = 0;
  // A zone's range or colour changed: redraw every gradation control of the material.
  virtual void RefreshGradCtrls() = 0;

 protected:
  ~Kvo3ZoneOwner() = default;  // never deleted through this interface
};
