// The right panel's "attachments" tab: the panel over the workspace's attachments.

import { useStore } from "../store/useStore";
import { AttachmentPanel } from "./AttachmentPanel";
import type { AttachmentsFeature } from "./useAttachments";

export interface AttachmentsTabProps {
  attachments: AttachmentsFeature;
}

export function AttachmentsTab({ attachments }: AttachmentsTabProps) {
  const items = useStore(attachments.list);
  return (
    <AttachmentPanel
      items={items}
      onUpload={() => void attachments.uploadAttachments()}
      onInsert={(item) => void attachments.insertAttachmentLink(item)}
      onDelete={(item) => void attachments.confirmDeleteAttachment(item)}
    />
  );
}
