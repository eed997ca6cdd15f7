// Archive bytes for tests, laid out by the packer's own planner.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "shell/archive_format.h"

// The planner's head already holds the header and the names, so the data follows it directly in
// member order; any other order would break the planned offsets. A refused plan gives an empty
// string.
inline std::string ArchiveBytes(const std::vector<std::pair<std::string, std::string>>& members) {
  std::vector<ArchiveMemberPlan> plan;
  for (const auto& [name, data] : members) plan.push_back({name, data.size()});
  auto layout = ArchiveLayoutPlan(plan);
  if (!layout) return {};
  std::string bytes(layout->head.begin(), layout->head.end());
  for (const auto& member : members) bytes += member.second;
  bytes.append(layout->table.begin(), layout->table.end());
  return bytes;
}
