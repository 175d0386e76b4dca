// The front end's root: boot screens, the sign-in screen and the workspace
// frame with its header, rails, editor column, right panel and status bar.

import { useCallback, useEffect, useMemo, useReducer, useRef, useState, type KeyboardEvent } from "react";
import {
  ChevronDown,
  ChevronLeft,
  ChevronRight,
  FileText,
  FolderOpen,
  Hash,
  PanelRightOpen,
  Plus,
  RefreshCw,
  Settings,
  Sparkles,
} from "lucide-react";
import { vaultApi } from "../api/vault";
import { applyAppearance } from "../appearance";
import { AccountMenu } from "../account/AccountMenu";
import { AccountBootError, AccountBootWaiting } from "../account/BootScreens";
import { DesktopAuthPanel } from "../account/DesktopAuthPanel";
import { failureText } from "../account/failure";
import { useAccount } from "../account/useAccount";
import { useConfirmDialog } from "../dialogs/useConfirmDialog";
import { useInputDialog } from "../dialogs/useInputDialog";
import { MarkdownEditor, type MarkdownEditorHandle } from "../editor/MarkdownEditor";
import { createTranslator, localeTags, resolveLanguage } from "../i18n/language";
import { loadSettings, type AppSettings } from "../model/settings";
import { leftBounds, readLayout, rightBounds, writeLayout, formatShortDate, type RightPanelTab } from "./layout";
import { OutlineList } from "./OutlineList";
import { ResizeHandle } from "./ResizeHandle";
import { RightPanelTabs } from "./RightPanel";
import { Toolbar, type ToolbarCategory } from "./Toolbar";
import { SaveStatus, SessionBanners, SessionHeaderNotices, useVaultSession } from "../vault-session";

const COLLAPSED_RAIL_WIDTH = 72;
/** Inserting an image comes with the attachments; until then the button does nothing. */
const insertImage = () => {};
const RECENT_LIMIT = 5;

function folderOf(path: string): string {
  const slash = path.lastIndexOf("/");
  return slash >= 0 ? path.slice(0, slash) : "Vault";
}

export function AppShell() {
  const [settings] = useState<AppSettings>(() => loadSettings());
  const settingsRef = useRef(settings);
  settingsRef.current = settings;
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [, setSettingsSection] = useState("vault");
  const [initialLayout] = useState(readLayout);
  const [rightTab, setRightTab] = useState<string>(initialLayout.rightTab);
  const [viewMode, setViewMode] = useState<string>(initialLayout.viewMode);
  const [leftOpen, setLeftOpen] = useState(initialLayout.leftOpen);
  const [rightOpen, setRightOpen] = useState(initialLayout.rightOpen);
  const [leftWidth, setLeftWidth] = useState(initialLayout.leftWidth);
  const [rightWidth, setRightWidth] = useState(initialLayout.rightWidth);
  const [recentOpen, setRecentOpen] = useState(false);
  const [outlineOpen, setOutlineOpen] = useState(false);
  const [toolbarCategory, setToolbarCategory] = useState<ToolbarCategory>("format");
  const [searchQuery, setSearchQuery] = useState("");
  const [, redraw] = useReducer((count: number) => count + 1, 0);

  const confirmDialog = useConfirmDialog();
  const inputDialog = useInputDialog();
  const editorRef = useRef<MarkdownEditorHandle>(null);
  const searchRef = useRef<HTMLInputElement>(null);

  const { state, session } = useVaultSession({
    settings: () => settingsRef.current,
    confirm: confirmDialog.confirm,
    prompt: inputDialog.prompt,
  });
  const { vault } = state;
  const current = state.notes.find((note) => note.path === state.activePath) ?? state.notes[0]!;
  const setErrorText = session.showError;

  const accountState = useAccount({
    confirm: confirmDialog.confirm,
    showError: setErrorText,
    onSignedOut: () => setSettingsOpen(false),
  });
  const { account } = accountState;

  const language = resolveLanguage(settings.language);
  const t = useMemo(() => createTranslator(language), [language]);
  const localeTag = localeTags[language];

  // Theme and editor font follow the settings (and the system's colour scheme for "system").
  const { theme, editorFont, editorFontSize, editorLineHeight } = settings;
  useEffect(() => {
    applyAppearance({ theme, editorFont, editorFontSize, editorLineHeight });
  }, [theme, editorFont, editorFontSize, editorLineHeight]);

  // "system" follows the system's languages while the window lives.
  useEffect(() => {
    window.addEventListener("languagechange", redraw);
    return () => window.removeEventListener("languagechange", redraw);
  }, []);

  useEffect(() => {
    writeLayout({ leftOpen, rightOpen, leftWidth, rightWidth, rightTab, viewMode });
  }, [leftOpen, rightOpen, leftWidth, rightWidth, rightTab, viewMode]);

  // A newly signed-in user gets the vault remembered by the back end.
  const userId = account?.user.id;
  useEffect(() => {
    if (!userId) return;
    let alive = true;
    vaultApi
      .restore()
      .then((info) => (alive && info ? session.loadVault(info) : undefined))
      .catch((reason) => alive && setErrorText(failureText(reason)));
    return () => {
      alive = false;
    };
  }, [userId, session, setErrorText]);

  const focusSearch = useCallback(() => {
    searchRef.current?.focus();
    searchRef.current?.select();
  }, []);

  useEffect(() => {
    const onKeyDown = (event: globalThis.KeyboardEvent) => {
      if ((event.ctrlKey || event.metaKey) && event.shiftKey && event.key.toLowerCase() === "f") {
        event.preventDefault();
        focusSearch();
      }
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [focusSearch]);

  // Stable handlers, so the toolbar and the tab list are not rendered again on every keystroke.
  const openRight = useCallback((tab: RightPanelTab) => {
    setRightTab(tab);
    setRightOpen(true);
  }, []);
  const editorCommand = useCallback((id: string) => editorRef.current?.execute(id), []);
  const editorFormat = useCallback((before: string, after: string) => editorRef.current?.format(before, after), []);
  const editorInsert = useCallback((text: string) => editorRef.current?.insert(text), []);
  const openAttachments = useCallback(() => openRight("attachments"), [openRight]);
  const openLeft = useCallback(() => setLeftOpen(true), []);
  const closeRight = useCallback(() => setRightOpen(false), []);
  const openAccountSettings = useCallback(() => {
    setSettingsSection("account");
    setSettingsOpen(true);
  }, []);
  const { signOut: signOutAccount } = accountState;
  const signOut = useCallback(() => void signOutAccount(), [signOutAccount]);

  const recent = useMemo(() => {
    if (vault) {
      const byPath = new Map(state.notes.map((note) => [note.path, note]));
      return state.recentPaths.flatMap((path) => byPath.get(path) ?? []).slice(0, RECENT_LIMIT);
    }
    return [...state.notes].sort((a, b) => b.updatedAt - a.updatedAt).slice(0, RECENT_LIMIT);
  }, [vault, state.notes, state.recentPaths]);

  const jumpToHeading = (offset: number) => {
    if (viewMode === "preview") setViewMode("edit");
    setTimeout(() => editorRef.current?.reveal(offset), 0);
  };

  if (accountState.restoringAccount) return <AccountBootWaiting />;
  if (accountState.accountError)
    return (
      <AccountBootError
        error={accountState.accountError}
        onRetry={accountState.restoreAccount}
        onClearLocal={() => void accountState.clearLocalSignIn()}
      />
    );
  if (!account) return <DesktopAuthPanel onAuthenticated={accountState.authenticated} />;

  const documentKey = `${vault ? vault.path : "browser"}:${current.path}`;
  const daily = current.kind === "daily";

  return (
    <div className="app-shell">
      {confirmDialog.dialog}
      {inputDialog.dialog}
      {/* The settings dialog mounts here while settingsOpen is true. */}
      <header className="app-header">
        <div className="app-brand">
          <img className="brand-mark" src="/larkpen-icon.png" alt="" />
          <strong>Larkpen</strong>
        </div>
        <div className="app-header-actions">
          <SessionHeaderNotices state={state} session={session} />
          <SaveStatus saveState={state.saveState} hasVault={vault !== null} label={(key) => t(key)} />
          <button
            type="button"
            className="icon-button"
            title={t("settings")}
            aria-label={t("settings")}
            onClick={() => {
              setSettingsSection("vault");
              setSettingsOpen(true);
            }}
          >
            <Settings aria-hidden="true" />
          </button>
        </div>
      </header>
      <div className="editor-shell">
        <aside
          className={leftOpen ? "rail" : "rail collapsed"}
          style={{ width: leftOpen ? leftWidth : COLLAPSED_RAIL_WIDTH }}
        >
          {leftOpen && (
            <>
              <ResizeHandle side="left" width={leftWidth} bounds={leftBounds} onResize={setLeftWidth} />
              <div className="sidebar-top">
                <button type="button" className="new-note">
                  <Plus aria-hidden="true" />
                  {t("newNote")}
                </button>
                <button
                  type="button"
                  className="icon-button sidebar-close"
                  title="关闭左侧栏"
                  aria-label="关闭左侧栏"
                  onClick={() => setLeftOpen(false)}
                >
                  <ChevronLeft aria-hidden="true" />
                </button>
              </div>
              {recent.length > 0 && (
                <section className="sidebar-collapsible">
                  <button
                    type="button"
                    className="sidebar-section-toggle"
                    aria-expanded={recentOpen}
                    onClick={() => setRecentOpen((open) => !open)}
                  >
                    {recentOpen ? <ChevronDown aria-hidden="true" /> : <ChevronRight aria-hidden="true" />}
                    {t("recent")}
                  </button>
                  {recentOpen && (
                    <div className="recent-list">
                      {recent.map((note) => (
                        <div key={note.path} className="recent-note-row">
                          <button
                            type="button"
                            className={note.path === current.path ? "recent-note-open active" : "recent-note-open"}
                            onClick={() => void session.openNote(note.path)}
                          >
                            <FileText className="note-icon" aria-hidden="true" />
                            <strong>{note.title}</strong>
                            <small>
                              {formatShortDate(note.updatedAt, localeTag)} · {note.kind === "daily" ? t("daily") : t("note")}
                            </small>
                          </button>
                        </div>
                      ))}
                    </div>
                  )}
                </section>
              )}
              <section className="sidebar-collapsible">
                <button
                  type="button"
                  className="sidebar-section-toggle"
                  aria-expanded={outlineOpen}
                  onClick={() => setOutlineOpen((open) => !open)}
                >
                  {outlineOpen ? <ChevronDown aria-hidden="true" /> : <ChevronRight aria-hidden="true" />}
                  {t("outline")}
                </button>
                {outlineOpen && (
                  <div className="sidebar-outline">
                    <OutlineList key={documentKey} content={current.content} onJump={jumpToHeading} />
                  </div>
                )}
              </section>
              <div className="rail-bottom">
                <button type="button" className="sidebar-ai-shortcut" onClick={() => openRight("ai")}>
                  <Sparkles aria-hidden="true" />
                  {t("ai")}
                </button>
                <AccountMenu
                  account={account}
                  usageStale={accountState.usageStale}
                  onOpenSettings={openAccountSettings}
                  onLogout={signOut}
                />
              </div>
            </>
          )}
        </aside>
        <main className="workspace">
          <div className="topbar">
            <div className="search-wrap">
              <input
                ref={searchRef}
                className="search"
                type="search"
                placeholder={t("search")}
                aria-label={t("search")}
                value={searchQuery}
                onChange={(event) => setSearchQuery(event.target.value)}
                onKeyDown={(event) => {
                  if (event.key === "Escape") {
                    setSearchQuery("");
                    event.currentTarget.blur();
                  }
                }}
              />
            </div>
            {!rightOpen && (
              <button type="button" className="panel-reopen" title="打开右侧栏" aria-label="打开右侧栏" onClick={() => setRightOpen(true)}>
                <PanelRightOpen aria-hidden="true" />
              </button>
            )}
          </div>
          <SessionBanners state={state} session={session} />
          <div className="content-area">
            <div className="editor-pane">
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
                  {` ${current.title}`}
                </div>
              </div>
              <TitleInput
                key={documentKey}
                title={current.title}
                readOnly={state.readOnly}
                onDraft={session.draftTitle}
                onCommit={(title) => void session.commitTitle(title)}
                onDone={() => editorRef.current?.focus()}
              />
              <div className="meta-row">
                <span className="path-chip">{folderOf(current.path)} /</span>
                {current.tags.map((tag) => (
                  <button
                    key={tag}
                    type="button"
                    className="tag"
                    title="点击删除标签"
                    disabled={state.readOnly}
                    onClick={() => session.setTags(current.tags.filter((other) => other !== tag))}
                  >
                    <Hash aria-hidden="true" />
                    {tag}
                  </button>
                ))}
                <button type="button" className="add-tag" disabled={state.readOnly} onClick={() => void session.addTag()}>
                  <Plus aria-hidden="true" />
                  添加标签
                </button>
              </div>
              <Toolbar
                shortcuts={settings.shortcuts}
                category={toolbarCategory}
                onCategory={setToolbarCategory}
                viewMode={viewMode}
                onViewMode={setViewMode}
                leftOpen={leftOpen}
                rightOpen={rightOpen}
                onCommand={editorCommand}
                onFormat={editorFormat}
                onInsert={editorInsert}
                onInsertImage={insertImage}
                onOpenAttachments={openAttachments}
                onSearch={focusSearch}
                onOpenLeft={openLeft}
                onOpenRight={openRight}
              />
              <div className={`document-body ${viewMode}`}>
                {viewMode !== "preview" && (
                  <MarkdownEditor
                    ref={editorRef}
                    documentKey={documentKey}
                    value={current.content}
                    readOnly={state.readOnly}
                    shortcuts={settings.shortcuts}
                    onChange={session.editContent}
                  />
                )}
              </div>
              <div className="statusbar">
                <span>
                  {t("markdown")} · {current.content.length.toLocaleString(localeTag)}
                </span>
                <span className="statusbar-path">
                  <button type="button" title="刷新 Vault" aria-label="刷新 Vault" onClick={() => void session.reloadVault()}>
                    <RefreshCw aria-hidden="true" />
                  </button>
                  <span title={current.path}>{current.path}</span>
                </span>
              </div>
            </div>
          </div>
        </main>
        {rightOpen && (
          <aside className="context-panel" style={{ width: rightWidth }} aria-label="Vault Explorer">
            <ResizeHandle side="right" width={rightWidth} bounds={rightBounds} onResize={setRightWidth} />
            <RightPanelTabs active={rightTab} aiLabel={t("ai")} onSelect={setRightTab} onClose={closeRight} />
            <div className="context-panel-content" role="tabpanel" />
          </aside>
        )}
      </div>
    </div>
  );
}

interface TitleInputProps {
  title: string;
  readOnly: boolean;
  /** Each change of the text, so closing the window can commit it. */
  onDraft: (text: string) => void;
  onCommit: (title: string) => void;
  onDone: () => void;
}

/** The note's title: edited in place, committed when the field is left. */
function TitleInput({ title, readOnly, onDraft, onCommit, onDone }: TitleInputProps) {
  const [draft, setDraft] = useState(title);
  const doneRef = useRef(false);
  useEffect(() => setDraft(title), [title]);
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter") return;
    event.preventDefault();
    doneRef.current = true;
    event.currentTarget.blur();
  };
  return (
    <input
      className="title-input"
      aria-label="笔记标题"
      value={draft}
      readOnly={readOnly}
      onChange={(event) => {
        setDraft(event.target.value);
        onDraft(event.target.value);
      }}
      onKeyDown={onKeyDown}
      onBlur={() => {
        onCommit(draft);
        if (doneRef.current) {
          doneRef.current = false;
          onDone();
        }
      }}
    />
  );
}
