// The display device's capture of a frame, waited for: the transitions start
// from it and the save files take their thumbnails from it.
#pragma once

struct EngineWindow;
struct GraphicLayerList;

// Asks the next frame the device draws to be copied out too, and waits for
// it: at most 500 ms, and no longer than drawing goes on or a request that
// ends waits is unset.
void ScreenCaptureWait(EngineWindow& window, GraphicLayerList& list);
