#pragma once
// The parse action: looks up the item named in 编辑框1 as a video or an episode
// (组合框1) and fills the display: 标签4, 标签1, 标签6, 图片框1 and the quality list
// of 组合框2.

namespace bv {

class WindowPort;
struct SharedState;

// Runs on the window's thread and blocks it while its requests run. Sets
// LookupKind to 0 first, and to 1 when a video could only be resolved through the
// play-URL endpoint. The labels and the picture keep the previous item when a
// lookup fails; 组合框2 is always emptied.
void RunParse(WindowPort& window, SharedState& state);

}  // namespace bv
