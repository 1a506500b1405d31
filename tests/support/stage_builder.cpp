/*
 * Builds, resizes and serializes stage records for tests: the sample stage is saved under a name,
 * a stage is cut to fewer cells, and a stage's file bytes are read back through a scratch file
 * that is then removed.
 */
#include "support/stage_builder.h"

#include <algorithm>

#include "platform/fs/path.h"
#include "support/bytes.h"

bool SaveSampleStage(const std::string& path, const std::string& name, int width, int height) {
  cStageData stage;
  BuildSampleStage(stage, width, height);
  stage.m_strName = name;
  return stage.Save(path.c_str()) == 1;
}

void CutStage(cStageData& stage, int width, int height, bool screenPixels) {
  SetStageSize(stage, width, height);
  if (!screenPixels) return;
  // After SetStageSize, the pixel size only grows to at least 640 x 480, so a stage cut smaller
  // than the screen keeps the screen's size.
  stage.m_nWidthPx = std::max(stage.m_nWidthPx, 640);
  stage.m_nHeightPx = std::max(stage.m_nHeightPx, 480);
}

std::vector<uint8_t> StageFileBytes(cStageData& stage) {
  const char* scratch = "scratch.stg4";
  // A failed write gives no bytes at all.
  if (!stage.Save(scratch)) return {};
  std::vector<uint8_t> bytes = ReadFileBytes(ResolveHostPath(scratch));
  RemoveGameFile(scratch);
  return bytes;
}
