#include "commands/save_data_display.h"

#include <algorithm>

SaveDataDisplaySettings gSaveDataDisplay;

SaveThumbnailSize SaveDataThumbnailSize() {
  return {std::clamp(gSaveDataDisplay.thumbnailWidth, 1, kSaveThumbnailSideMax),
          std::clamp(gSaveDataDisplay.thumbnailHeight, 1, kSaveThumbnailSideMax)};
}

void SaveDataDisplayCommandsRegister() {}
