// The editor column's pane: the breadcrumbs, the title, the folder and tags,
// the toolbar, the document body and the status bar. Each part reads only
// what it shows, so a keystroke renders again the editor, the status bar and
// nothing else here.

import { memo, useCallback } from "react";
import { FolderOpen, Hash, Plus, RefreshCw } from "lucide-react";
import { MarkdownEditor } from "../editor/MarkdownEditor";
import { MarkdownPreview } from "../preview";
import { useSettings, useUiTexts } from "../settings/useSettings";
import { shallowEqual } from "../store/store";
import type { SessionState } from "../vault-session";
import { currentOf, documentKeyOf } from "../workspace/currentNote";
import { useFeatures } from "./features";
import { TitleInput } from "./TitleInput";
import { Toolbar } from "./Toolbar";
import { useLayout, useSession, useWorkspace } from "../workspace/workspace";

function folderOf(path: string): string {
  const slash = path.lastIndexOf("/");
  return slash >= 0 ? path.slice(0, slash) : "Vault";
}

const selectCrumbs = (state: SessionState) => {
  const { title, kind } = currentOf(state);
  return { title, daily: kind === "daily" };
};

function Breadcrumbs() {
  const { title, daily } = useSession(selectCrumbs, shallowEqual);
  return (
    <div className="doc-header">
      <div className="breadcrumbs">
        <FolderOpen aria-hidden="true" />
        {"Larkpen Notes "}
        <span>/</span>
        {daily && (
          <>
            {"Daily "}
            <span>/</span>
          </>
        )}
        {` ${title}`}
      </div>
    </div>
  );
}

const selectTitle = (state: SessionState) => ({ key: documentKeyOf(state), title: currentOf(state).title, readOnly: state.readOnly });

function TitleField() {
  const { session, editor } = useWorkspace();
  const { key, title, readOnly } = useSession(selectTitle, shallowEqual);
  return (
    <TitleInput
      key={key}
      title={title}
      readOnly={readOnly}
      onDraft={session.draftTitle}
      onCommit={(text) => void session.commitTitle(text)}
      onDone={() => editor.current?.focus()}
    />
  );
}

const selectMeta = (state: SessionState) => {
  const { path, tags } = currentOf(state);
  return { path, tags, readOnly: state.readOnly };
};

function MetaRow() {
  const { session } = useWorkspace();
  const { path, tags, readOnly } = useSession(selectMeta, shallowEqual);
  return (
    <div className="meta-row">
      <span className="path-chip">{folderOf(path)} /</span>
      {tags.map((tag) => (
        <button
          key={tag}
          type="button"
          className="tag"
          title="点击删除标签"
          disabled={readOnly}
          onClick={() => session.setTags(tags.filter((other) => other !== tag))}
        >
          <Hash aria-hidden="true" />
          {tag}
        </button>
      ))}
      <button type="button" className="add-tag" disabled={readOnly} onClick={() => void session.addTag()}>
        <Plus aria-hidden="true" />
        添加标签
      </button>
    </div>
  );
}

const selectEditor = (state: SessionState) => ({
  key: documentKeyOf(state),
  content: currentOf(state).content,
  readOnly: state.readOnly,
});

function EditorHalf() {
  const { session, editor } = useWorkspace();
  const { preview, attachments } = useFeatures();
  const { syncSplitScroll } = preview;
  const { key, content, readOnly } = useSession(selectEditor, shallowEqual);
  const shortcuts = useSettings((settings) => settings.shortcuts);
  return (
    <MarkdownEditor
      ref={editor}
      documentKey={key}
      value={content}
      readOnly={readOnly}
      shortcuts={shortcuts}
      onChange={session.editContent}
      onScroll={syncSplitScroll.onEditorScroll}
      onFiles={attachments.saveDroppedFiles}
    />
  );
}

const selectPreview = (state: SessionState) => {
  const { path, content } = currentOf(state);
  return { path, content };
};

function PreviewHalf() {
  const preview = useFeatures().preview;
  // The preview only takes the body here; it renders in slices after the editor has painted.
  const { path, content } = useSession(selectPreview, shallowEqual);
  const toggleTask = useCallback(
    (itemOffset: number, checked: boolean, shownBody: string) => preview.toggleTask(itemOffset, checked, { path, content: shownBody }),
    [preview, path],
  );
  return (
    <MarkdownPreview
      ref={preview.handle}
      markdown={content}
      notePath={path}
      onOpenWiki={preview.openWikiLink}
      onToggleTask={toggleTask}
      onScroll={preview.syncSplitScroll.onPreviewScroll}
    />
  );
}

/** The editor unless only the preview shows, then the preview unless only the editor shows. */
function DocumentBody() {
  const viewMode = useLayout((layout) => layout.viewMode);
  return (
    <div className={`document-body ${viewMode}`}>
      {viewMode !== "preview" && <EditorHalf />}
      {viewMode !== "edit" && <PreviewHalf />}
    </div>
  );
}

const selectStatus = (state: SessionState) => {
  const { path, content } = currentOf(state);
  // While a vault loads, the note on show is not one of it: its path would name a note the vault lacks.
  return { path: state.vaultLoading ? "" : path, length: content.length };
};

function StatusBar() {
  const { session } = useWorkspace();
  const { t, locale } = useUiTexts();
  const { path, length } = useSession(selectStatus, shallowEqual);
  return (
    <div className="statusbar">
      <span>
        {t("markdown")} · {length.toLocaleString(locale)}
      </span>
      <span className="statusbar-path">
        <button type="button" title="刷新 Vault" aria-label="刷新 Vault" onClick={() => void session.reloadVault()}>
          <RefreshCw aria-hidden="true" />
        </button>
        <span title={path}>{path}</span>
      </span>
    </div>
  );
}

export const EditorPane = memo(function EditorPane() {
  return (
    <div className="editor-pane">
      <Breadcrumbs />
      <TitleField />
      <MetaRow />
      <Toolbar />
      <DocumentBody />
      <StatusBar />
    </div>
  );
});
