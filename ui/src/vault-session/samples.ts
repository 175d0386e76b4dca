import type { NoteDocument } from "../model/note";

const DAY_MS = 86_400_000;

/** The built-in notes the workspace shows until a vault is open; the daily one first. */
export function sampleNotes(now: number = Date.now()): NoteDocument[] {
  return [
    {
      path: "Larkpen Notes/Daily/2026-08-27.md",
      title: "2026-08-27",
      kind: "daily",
      tags: ["daily"],
      updatedAt: now,
      content: ["## 09:41", "", "桌面版 Larkpen 的第一条记录。", "", "把想法留在这里，然后继续做真正重要的事。"].join("\n"),
    },
    {
      path: "Larkpen Notes/Product ideas.md",
      title: "Product ideas",
      kind: "note",
      tags: ["ideas", "product"],
      updatedAt: now - DAY_MS,
      content: ["# Product ideas", "", "- 更快地捕捉灵感", "- 一个真正安静的写作空间", "- 本地优先，文件属于用户"].join("\n"),
    },
    {
      path: "Larkpen Notes/Reading list.md",
      title: "Reading list",
      kind: "note",
      tags: ["reading"],
      updatedAt: now - 2 * DAY_MS,
      content: ["# Reading list", "", "- [ ] Building a second brain", "- [ ] The design of everyday things"].join("\n"),
    },
  ];
}
