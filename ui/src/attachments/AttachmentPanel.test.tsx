import { fireEvent, render, screen, within } from "@testing-library/react";
import type { AttachmentInfo } from "../api/types";
import { AttachmentPanel } from "./AttachmentPanel";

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
