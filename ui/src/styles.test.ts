import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { allStylesheets, stylesheetPaths } from "./test/stylesheets";

const css = allStylesheets();
const theme = readFileSync(join(__dirname, "theme.css"), "utf8");

// Every class name that the screens give their elements; later screens only add markup.
const classNames = `
  app-shell app-header app-brand brand-mark app-header-actions icon-button external-change vault-error
  save-state saved saving error editor-shell rail collapsed resize-handle resize-left resize-right resizing
  sidebar-top new-note sidebar-close sidebar-collapsible sidebar-section-toggle recent-list recent-note-row
  recent-note-open active recent-note-delete note-icon sidebar-outline rail-bottom sidebar-ai-shortcut
  workspace topbar search-wrap search panel-reopen conflict-banner danger recovery-banner content-area
  editor-pane doc-header breadcrumbs doc-actions title-input meta-row path-chip tag add-tag toolbar
  plugin-toolbar toolbar-primary-row toolbar-pinned toolbar-category-tabs toolbar-detail-row sidebar-launcher
  visible document-body edit split preview statusbar statusbar-path context-panel panel-tabs attachments-tab
  close-panel context-panel-content account-boot account-boot-actions search-results search-empty
  vault-explorer-panel native-tree root-drop native-folder tree-row selected drop-target tree-note tree-open
  vault-explorer-actions vault-explorer-target voice-button recording transcribing denied attachment-panel
  attachment-panel-header attachment-upload attachment-list attachment-item attachment-icon attachment-name
  attachment-delete attachment-empty
  markdown-editor cm-editor cm-placeholder cm-activeLine tok-heading tok-link tok-strong tok-emphasis
  markdown-preview wiki-link missing-image diff-panel diff-legend diff-columns diff-title diff-row-pair
  removed added empty confirm-backdrop confirm-dialog confirm-icon confirm-copy confirm-cancel confirm-primary
  confirm-danger input-dialog input-dialog-icon input-dialog-copy settings-backdrop settings-modal
  settings-page-header settings-header-back settings-brand-mark settings-layout settings-nav settings-content
  settings-lead settings-section-hint settings-inline-error setting-row setting-control settings-switch
  shortcut-grid settings-version settings-secondary settings-vault-card settings-vault-icon
  settings-vault-copy settings-vault-state disconnected settings-vault-grid settings-account-card
  settings-account-avatar settings-account-identity settings-quota-grid settings-account-actions
  brisel-account desktop-auth-shell desktop-auth-brand desktop-auth-lockup desktop-auth-statement
  desktop-auth-panel desktop-auth-form desktop-auth-segments desktop-verification-field desktop-auth-feedback
  desktop-auth-submit auth-spin desktop-google-auth desktop-google-mark desktop-google-cancel
  desktop-auth-divider account-menu account-trigger account-avatar account-trigger-copy account-stale-dot
  account-popover account-popover-identity account-quota-detail account-logout open quick-actions-panel
  quick-action-picker quick-action-result quick-action-error quick-action-panel-actions secondary agent-panel
  desktop-agent-panel desktop-agent-sessions-header desktop-agent-sessions desktop-agent-session-open desktop-agent-session-rename
  desktop-agent-session-delete desktop-agent-model agent-conversation desktop-agent-conversation
  desktop-agent-welcome agent-message user assistant streaming agent-message-text agent-thinking
  agent-message-actions agent-prompt desktop-agent-prompt agent-stop agent-diagnostics agent-safety
  agent-tools agent-search agent-activity agent-state done agent-empty
`
  .trim()
  .split(/\s+/);

const escape = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

describe("style sheets", () => {
  test.each(classNames)("styles .%s", (name) => {
    expect(css).toMatch(new RegExp(`\\.${escape(name)}(?![\\w-])`));
  });

  test("the theme starts with the web-font import of DM Sans and Manrope", () => {
    const firstRule = theme.replace(/\/\*[\s\S]*?\*\//g, "").trim();
    expect(firstRule).toMatch(/^@import url\("https:\/\/[^"]+DM\+Sans:wght@400;500;600;700[^"]+Manrope:wght@500;600;700[^"]*display=swap"\);/);
  });

  test("every text font is followed by the local CJK and emoji fonts, for a machine without network", () => {
    const stacks = [...css.matchAll(/(?:font-family|--heading-font): ([^;]+);/g)].map((m) => m[1] ?? "");
    const text = stacks.filter((stack) => /Manrope|"DM Sans"|Inter/.test(stack));
    expect(text.length).toBeGreaterThan(10);
    for (const stack of text) {
      expect(stack).toMatch(/^(var\(--[\w-]+, )?(Manrope|"DM Sans"|Inter), "Noto Sans CJK SC", "Noto Color Emoji", /);
    }
  });

  test("the dark look hangs on the root attribute only, as a second set of the theme's values", () => {
    expect(css).not.toMatch(/prefers-color-scheme/);
    expect(theme).toMatch(/html\[data-theme="dark"\] \{\s*color-scheme: dark;\s*--line: #304652;\s*--muted: #8fa5b1;/);
    expect(css.match(/data-theme[^\]]*\]/g)?.every((attribute) => attribute === 'data-theme="dark"]')).toBe(true);
    const names = (selector: string) => {
      const body = theme.slice(theme.indexOf(`${selector} {`)).split("}")[0]!;
      return [...body.matchAll(/(--[\w-]+):/g)].map((m) => m[1]);
    };
    const light = names(":root");
    expect(light.length).toBeGreaterThan(100);
    expect(names('html[data-theme="dark"]').filter((name) => !light.includes(name))).toEqual([]);
  });

  test("media queries and animations", () => {
    expect(css).toMatch(/@media \(max-width: 1100px\) \{\s*\.statusbar \{\s*margin: 0 6%;/);
    expect(css).toMatch(/@media \(min-width: 761px\) and \(max-width: 980px\) \{\s*\.rail \{\s*display: none;/);
    for (const name of ["larkpen-spin", "auth-rotate", "voice-pulse", "voice-spin"]) {
      expect(css).toContain(`@keyframes ${name}`);
    }
  });

  test.each([
    [".diff-title", 2],
    [".search-wrap", 20],
    [".resize-handle", 20],
    [".app-header", 30],
    [".topbar", 60],
    [".account-popover", 80],
    [".settings-backdrop", 100],
    [".confirm-backdrop", 1000],
  ])("%s stacks at %i", (selector, z) => {
    const rule = new RegExp(`\\n${escape(selector)} \\{[^}]*z-index: ${z};`);
    expect(css).toMatch(rule);
  });

  test("the entry loads the theme before anything else, and a feature's sheet comes with its components", () => {
    const entry = readFileSync(join(__dirname, "main.tsx"), "utf8");
    expect([...entry.matchAll(/^import "\.\/([\w.]+\.css)";$/gm)].map((m) => m[1])).toEqual(["theme.css", "base.css"]);
    expect(entry.indexOf('import "./theme.css"')).toBeLessThan(entry.search(/^import .*from "\.\//m));
    for (const sheet of stylesheetPaths().filter((path) => path.includes("/"))) {
      const folder = sheet.slice(0, sheet.lastIndexOf("/"));
      const name = sheet.slice(sheet.lastIndexOf("/") + 1);
      const importers = readdirSync(join(__dirname, folder), { recursive: true, encoding: "utf8" })
        .filter((file) => /\.tsx$/.test(file) && !file.includes(".test."))
        .filter((file) => new RegExp(`import "(\\./|\\.\\./)${escape(name)}";`).test(readFileSync(join(__dirname, folder, file), "utf8")));
      expect(importers, sheet).not.toEqual([]);
    }
  });
});
