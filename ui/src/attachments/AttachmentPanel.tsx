// The right panel's attachments tab: the current note's files, each with an
// insert and a delete button, and the upload button.

import { Image, Paperclip, Trash2, Upload } from "lucide-react";
import type { AttachmentInfo } from "../api/types";
import { formatFileSize } from "./attachmentRules";
import "./attachments.css";

export interface AttachmentPanelProps {
  items: AttachmentInfo[];
  onUpload: () => void;
  onInsert: (item: AttachmentInfo) => void;
  onDelete: (item: AttachmentInfo) => void;
}

export function AttachmentPanel({ items, onUpload, onInsert, onDelete }: AttachmentPanelProps) {
  return (
    <div className="attachment-panel">
      <header className="attachment-panel-header">
        <div>
          <strong>附件</strong>
          <small>{items.length} 个文件</small>
        </div>
        <button type="button" className="attachment-upload" onClick={onUpload}>
          <Upload aria-hidden="true" />
          上传附件
        </button>
      </header>
      {items.length > 0 ? (
        <ul className="attachment-list">
          {items.map((item) => (
            <li key={item.name} className="attachment-item">
              <span className="attachment-icon" aria-hidden="true">
                {item.isImage ? <Image /> : <Paperclip />}
              </span>
              <button type="button" className="attachment-name" title="插入到笔记" onClick={() => onInsert(item)}>
                <strong>{item.name}</strong>
                <small>{formatFileSize(item.size)}</small>
              </button>
              <button type="button" className="icon-button danger attachment-delete" title="删除附件" onClick={() => onDelete(item)}>
                <Trash2 aria-hidden="true" />
              </button>
            </li>
          ))}
        </ul>
      ) : (
        <div className="attachment-empty">
          <Paperclip aria-hidden="true" />
          <strong>暂无附件</strong>
          <p>上传文件，或稍后直接拖入编辑器。</p>
          <button type="button" className="attachment-upload" onClick={onUpload}>
            选择文件
          </button>
        </div>
      )}
    </div>
  );
}
