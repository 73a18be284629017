/*
 * Defines empty bodies for each vector sink call, so a drawing sent to the plain base sink records
 * no paths.
 */
#include "lines/engine/LineVectorSink.h"

LineVectorSink::~LineVectorSink() = default;
void LineVectorSink::BeginLinesetLayer(Kvo3Lineset*, int) {}
void LineVectorSink::BeginStyledPath(float, float, float, float, int, float, float) {}
void LineVectorSink::AddSegment(float, float, float, float) {}
void LineVectorSink::EndStyledPath() {}
void LineVectorSink::DropPendingRecord() {}
