// The right panel's "attachments" tab: the panel over the workspace's attachments.

import { useStore } from "../store/useStore";
import { useFeatures } from "../app/features";
import { AttachmentPanel } from "./AttachmentPanel";

export function AttachmentsTab() {
  const { attachments } = useFeatures();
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
