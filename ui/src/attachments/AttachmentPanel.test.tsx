import { useRef, useState } from "react";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { EditorView } from "@codemirror/view";
import type { AttachmentInfo } from "../api/types";
import { useConfirmDialog } from "../dialogs/useConfirmDialog";
import { MarkdownEditor, type MarkdownEditorHandle } from "../editor/MarkdownEditor";
import { editorViewStates } from "../editor/viewStates";
import { defaultShortcuts } from "../model/settings";
import { installBridge, type MockBridge } from "../test/mockBridge";
import { AttachmentPanel } from "./AttachmentPanel";
import { useAttachments } from "./useAttachments";

const NOTE = "Notes/plan.md";
const info = (name: string, size: number): AttachmentInfo => ({ name, size, isImage: name.endsWith(".png") });

describe("the panel on its own", () => {
  const handlers = () => ({ onUpload: vi.fn(), onInsert: vi.fn(), onDelete: vi.fn() });

  test("lists each file with its size; the row inserts, the bin deletes", () => {
    const on = handlers();
    const items = [info("chart.png", 1536), info("report.pdf", 5_242_880)];
    const { container } = render(<AttachmentPanel items={items} {...on} />);
    expect(container.querySelector(".attachment-panel")).not.toBeNull();
    expect(screen.getByText("2 个文件")).toBeInTheDocument();
    const rows = screen.getAllByRole("listitem");
    expect(rows.map((row) => row.textContent)).toEqual(["chart.png1.5 KB", "report.pdf5.0 MB"]);
    expect(rows[0]!.querySelector(".lucide-image")).not.toBeNull();
    expect(rows[1]!.querySelector(".lucide-paperclip")).not.toBeNull();
    fireEvent.click(within(rows[1]!).getByTitle("插入到笔记"));
    expect(on.onInsert).toHaveBeenCalledWith(items[1]);
    fireEvent.click(within(rows[0]!).getByTitle("删除附件"));
    expect(on.onDelete).toHaveBeenCalledWith(items[0]);
    fireEvent.click(screen.getByRole("button", { name: "上传附件" }));
    expect(on.onUpload).toHaveBeenCalledTimes(1);
  });

  test("without files it says so and offers the picker", () => {
    const on = handlers();
    render(<AttachmentPanel items={[]} {...on} />);
    expect(screen.getByText("0 个文件")).toBeInTheDocument();
    expect(screen.getByText("暂无附件")).toBeInTheDocument();
    expect(screen.getByText("上传文件，或稍后直接拖入编辑器。")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "选择文件" }));
    expect(on.onUpload).toHaveBeenCalledTimes(1);
  });
});

describe("in a workspace with the editor", () => {
  // jsdom lays nothing out; the editor measures text ranges after each change.
  beforeAll(() => {
    Range.prototype.getClientRects ??= () => [] as unknown as DOMRectList;
    Range.prototype.getBoundingClientRect ??= () => new DOMRect();
  });

  let bridge: MockBridge;
  let stored: AttachmentInfo[];
  let errors: string[];

  beforeEach(() => {
    editorViewStates.clear();
    errors = [];
    stored = [info("chart.png", 2048)];
    bridge = installBridge({
      list_attachments: () => [...stored],
      save_attachment_bytes: (args) => {
        const item = info(String(args.name), (args.data as number[]).length);
        stored.push(item);
        return item;
      },
      delete_attachment: (args) => {
        stored = stored.filter((item) => item.name !== args.name);
        return null;
      },
    });
  });

  function Workspace({ initialMode, initialContent = "" }: { initialMode: string; initialContent?: string }) {
    const [viewMode, setViewMode] = useState(initialMode);
    const [content, setContent] = useState(initialContent);
    const editor = useRef<MarkdownEditorHandle>(null);
    const { confirm, dialog } = useConfirmDialog();
    const attachments = useAttachments({
      vaultPath: "/vault",
      note: { path: NOTE, content },
      viewMode,
      setViewMode,
      editor,
      confirm,
      showError: (text) => errors.push(text),
    });
    return (
      <>
        {dialog}
        <output data-testid="mode">{viewMode}</output>
        <output data-testid="content">{content}</output>
        <AttachmentPanel
          items={attachments.items}
          onUpload={attachments.uploadAttachments}
          onInsert={attachments.insertAttachmentLink}
          onDelete={attachments.confirmDeleteAttachment}
        />
        {viewMode !== "preview" && (
          <MarkdownEditor
            ref={editor}
            documentKey={`/vault:${NOTE}`}
            value={content}
            shortcuts={defaultShortcuts}
            onChange={setContent}
            onFiles={attachments.saveDroppedFiles}
          />
        )}
      </>
    );
  }

  const content = () => screen.getByTestId("content").textContent;
  const editorView = () => EditorView.findFromDOM(document.querySelector(".cm-editor") as HTMLElement)!;

  test("the list follows the note; inserting from the preview shows the editor and puts the embed in", async () => {
    render(<Workspace initialMode="preview" />);
    await screen.findByText("chart.png");
    expect(bridge.calls("list_attachments")).toEqual([{ notePath: NOTE }]);
    expect(document.querySelector(".cm-editor")).toBeNull();
    await act(async () => fireEvent.click(screen.getByTitle("插入到笔记")));
    expect(screen.getByTestId("mode").textContent).toBe("edit");
    expect(content()).toBe("![[chart.png]]");
  });

  test("files dropped onto the editor are stored and referenced at the cursor, one after the other", async () => {
    render(<Workspace initialMode="edit" initialContent="ab" />);
    act(() => editorView().dispatch({ selection: { anchor: 1 } }));
    const transfer = { files: [new File(["12"], "one.png", { type: "image/png" }), new File(["345"], "", { type: "text/csv" })] };
    const drop = new Event("drop", { bubbles: true, cancelable: true });
    Object.defineProperty(drop, "dataTransfer", { value: transfer });
    await act(async () => {
      editorView().contentDOM.dispatchEvent(drop);
    });
    await vi.waitFor(() => expect(content()).toBe("a![[one.png]][Dropped file 2.csv](./Dropped file 2.csv)b"));
    expect(bridge.calls("save_attachment_bytes").map((args) => args.data)).toEqual([
      [49, 50],
      [51, 52, 53],
    ]);
    await screen.findByText("Dropped file 2.csv");
    expect(screen.getByText("3 个文件")).toBeInTheDocument();
  });

  test("deleting a referenced file asks with the warning, then the list reloads", async () => {
    render(<Workspace initialMode="edit" initialContent="![[chart.png]]" />);
    await screen.findByText("chart.png");
    await act(async () => fireEvent.click(screen.getByTitle("删除附件")));
    const dialog = screen.getByRole("alertdialog");
    expect(dialog).toHaveTextContent("附件“chart.png”仍被当前笔记引用，删除后引用将失效。");
    await act(async () => fireEvent.click(within(dialog).getByRole("button", { name: "删除" })));
    await screen.findByText("暂无附件");
    expect(bridge.calls("delete_attachment")).toEqual([{ notePath: NOTE, name: "chart.png" }]);
    expect(errors).toEqual([]);
  });
});
