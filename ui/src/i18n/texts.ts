// Interface texts in the five interface languages. Every language holds every
// key of its table; the translator falls back to Simplified Chinese for keys a
// table lacks, which these tables never do.

import type { ShortcutCommandId } from "../model/settings";
import type { UiLanguage } from "./language";

export type UiTextKey =
  | "settings"
  | "newNote"
  | "recent"
  | "search"
  | "searching"
  | "results"
  | "noResults"
  | "line"
  | "saved"
  | "savedLocal"
  | "notStored"
  | "saving"
  | "saveFailed"
  | "markdown"
  | "note"
  | "daily"
  | "outline"
  | "ai"
  | "authMode"
  | "authSignIn"
  | "authRegister"
  | "authWelcome"
  | "authLoginTitle"
  | "authRegisterTitle"
  | "authLoginDetail"
  | "authRegisterDetail"
  | "authDisplayName"
  | "authEmail"
  | "authVerificationCode"
  | "authPassword"
  | "authSendCode"
  | "authResend"
  | "authCodeSent"
  | "authCodeFailed"
  | "authLoginSubmit"
  | "authRegisterSubmit"
  | "authPasswordMin"
  | "authPasswordInput"
  | "authFailed";

export type GoogleSignInTextKey =
  | "authGoogle"
  | "authGoogleWaiting"
  | "authGoogleCancel"
  | "authGoogleTimeout"
  | "authGoogleDenied"
  | "authGoogleFailed"
  | "authGoogleRegistrationDisabled"
  | "authOrEmail";

export type SettingsTextKey =
  | "title"
  | "language"
  | "interfaceLanguage"
  | "followSystem"
  | "vaultFiles"
  | "notConnected"
  | "chooseVault"
  | "switchVault"
  | "noteDirectory"
  | "dailyDirectory"
  | "dateFormat"
  | "preview"
  | "untitled"
  | "frontmatter"
  | "autosave"
  | "appearance"
  | "theme"
  | "light"
  | "dark"
  | "font"
  | "sans"
  | "serif"
  | "mono"
  | "fontSize"
  | "lineHeight"
  | "shortcuts"
  | "shortcutHint"
  | "reset"
  | "about"
  | "save"
  | "version"
  | "updates"
  | "data";

// The toolbar labels the formatting commands that have shortcuts.
export type ToolbarLabelKey = ShortcutCommandId;

export type ValidationTextKey =
  | "directoryRequired"
  | "directoryUnsafe"
  | "dateRequired"
  | "dateUnsafe"
  | "untitledRequired"
  | "untitledUnsafe"
  | "autosaveRange"
  | "fontSizeRange"
  | "lineHeightRange"
  | "shortcutRequired"
  | "shortcutDuplicate";

export const uiTexts: Record<UiLanguage, Record<UiTextKey, string>> = {
  "zh-CN": {
    settings: "设置",
    newNote: "新建笔记",
    recent: "最近打开",
    search: "搜索 Vault…",
    searching: "正在搜索…",
    results: "个结果",
    noResults: "没有找到匹配的笔记",
    line: "行",
    saved: "已保存到 Vault",
    savedLocal: "已保存到本地",
    notStored: "未保存：请先选择 Vault",
    saving: "正在保存…",
    saveFailed: "保存失败",
    markdown: "Markdown",
    note: "笔记",
    daily: "日记",
    outline: "大纲",
    ai: "AI",
    authMode: "账号模式",
    authSignIn: "登录",
    authRegister: "注册",
    authWelcome: "登录后继续你的本地写作空间。",
    authLoginTitle: "欢迎回来",
    authRegisterTitle: "创建 Larkpen 账号",
    authLoginDetail: "使用与 Skyfolio 相同的账号和 AI 额度。",
    authRegisterDetail: "注册后可在桌面端与 Skyfolio 使用同一账号。",
    authDisplayName: "昵称",
    authEmail: "邮箱",
    authVerificationCode: "验证码",
    authPassword: "密码",
    authSendCode: "发送验证码",
    authResend: "秒后重发",
    authCodeSent: "验证码已发送，请检查邮箱。",
    authCodeFailed: "验证码发送失败",
    authLoginSubmit: "登录 Larkpen",
    authRegisterSubmit: "创建账号",
    authPasswordMin: "至少 10 个字符",
    authPasswordInput: "输入密码",
    authFailed: "暂时无法登录",
  },
  "en": {
    settings: "Settings",
    newNote: "New note",
    recent: "Recently opened",
    search: "Search Vault…",
    searching: "Searching…",
    results: "results",
    noResults: "No matching notes",
    line: "line",
    saved: "Saved to Vault",
    savedLocal: "Saved locally",
    notStored: "Not saved: choose a vault first",
    saving: "Saving…",
    saveFailed: "Save failed",
    markdown: "Markdown",
    note: "Note",
    daily: "Daily",
    outline: "Outline",
    ai: "AI",
    authMode: "Account mode",
    authSignIn: "Sign in",
    authRegister: "Register",
    authWelcome: "Sign in to continue to your local writing space.",
    authLoginTitle: "Welcome back",
    authRegisterTitle: "Create a Larkpen account",
    authLoginDetail: "Use the same account and AI quota as Skyfolio.",
    authRegisterDetail: "One account works in Desktop and Skyfolio.",
    authDisplayName: "Display name",
    authEmail: "Email",
    authVerificationCode: "Verification code",
    authPassword: "Password",
    authSendCode: "Send code",
    authResend: "seconds to resend",
    authCodeSent: "Verification code sent. Check your inbox.",
    authCodeFailed: "Could not send the code",
    authLoginSubmit: "Sign in to Larkpen",
    authRegisterSubmit: "Create account",
    authPasswordMin: "At least 10 characters",
    authPasswordInput: "Enter password",
    authFailed: "Unable to sign in right now",
  },
  "es": {
    settings: "Ajustes",
    newNote: "Nueva nota",
    recent: "Abiertas recientemente",
    search: "Buscar en Vault…",
    searching: "Buscando…",
    results: "resultados",
    noResults: "No hay notas coincidentes",
    line: "línea",
    saved: "Guardado en Vault",
    savedLocal: "Guardado localmente",
    notStored: "Sin guardar: elige primero una bóveda",
    saving: "Guardando…",
    saveFailed: "Error al guardar",
    markdown: "Markdown",
    note: "Nota",
    daily: "Diario",
    outline: "Esquema",
    ai: "IA",
    authMode: "Modo de cuenta",
    authSignIn: "Iniciar sesión",
    authRegister: "Registrarse",
    authWelcome: "Inicia sesión para continuar escribiendo localmente.",
    authLoginTitle: "Bienvenido de nuevo",
    authRegisterTitle: "Crear una cuenta Larkpen",
    authLoginDetail: "Usa la misma cuenta y cuota de IA que Skyfolio.",
    authRegisterDetail: "Una cuenta funciona en Desktop y Skyfolio.",
    authDisplayName: "Nombre",
    authEmail: "Correo",
    authVerificationCode: "Código de verificación",
    authPassword: "Contraseña",
    authSendCode: "Enviar código",
    authResend: "segundos para reenviar",
    authCodeSent: "Código enviado. Revisa tu correo.",
    authCodeFailed: "No se pudo enviar el código",
    authLoginSubmit: "Entrar en Larkpen",
    authRegisterSubmit: "Crear cuenta",
    authPasswordMin: "Al menos 10 caracteres",
    authPasswordInput: "Introduce la contraseña",
    authFailed: "No se pudo iniciar sesión",
  },
  "ja": {
    settings: "設定",
    newNote: "新規ノート",
    recent: "最近開いたノート",
    search: "Vaultを検索…",
    searching: "検索中…",
    results: "件",
    noResults: "一致するノートはありません",
    line: "行",
    saved: "Vaultに保存済み",
    savedLocal: "ローカルに保存済み",
    notStored: "未保存：先に Vault を選択してください",
    saving: "保存中…",
    saveFailed: "保存失敗",
    markdown: "Markdown",
    note: "ノート",
    daily: "日記",
    outline: "アウトライン",
    ai: "AI",
    authMode: "アカウントモード",
    authSignIn: "ログイン",
    authRegister: "登録",
    authWelcome: "ログインしてローカルの執筆を続けます。",
    authLoginTitle: "おかえりなさい",
    authRegisterTitle: "Larkpen アカウントを作成",
    authLoginDetail: "Skyfolio と同じアカウントと AI 枠を使用します。",
    authRegisterDetail: "Desktop と Skyfolio で同じアカウントを使えます。",
    authDisplayName: "表示名",
    authEmail: "メール",
    authVerificationCode: "認証コード",
    authPassword: "パスワード",
    authSendCode: "コード送信",
    authResend: "秒後に再送",
    authCodeSent: "認証コードを送信しました。",
    authCodeFailed: "コードを送信できませんでした",
    authLoginSubmit: "Larkpen にログイン",
    authRegisterSubmit: "アカウント作成",
    authPasswordMin: "10文字以上",
    authPasswordInput: "パスワードを入力",
    authFailed: "ログインできませんでした",
  },
  "ko": {
    settings: "설정",
    newNote: "새 노트",
    recent: "최근 열기",
    search: "Vault 검색…",
    searching: "검색 중…",
    results: "개 결과",
    noResults: "일치하는 노트가 없습니다",
    line: "줄",
    saved: "Vault에 저장됨",
    savedLocal: "로컬에 저장됨",
    notStored: "저장 안 됨: 먼저 Vault를 선택하세요",
    saving: "저장 중…",
    saveFailed: "저장 실패",
    markdown: "Markdown",
    note: "노트",
    daily: "일기",
    outline: "개요",
    ai: "AI",
    authMode: "계정 모드",
    authSignIn: "로그인",
    authRegister: "가입",
    authWelcome: "로그인하고 로컬 글쓰기를 계속하세요.",
    authLoginTitle: "다시 오신 것을 환영합니다",
    authRegisterTitle: "Larkpen 계정 만들기",
    authLoginDetail: "Skyfolio와 동일한 계정과 AI 할당량을 사용합니다.",
    authRegisterDetail: "Desktop과 Skyfolio에서 같은 계정을 사용합니다.",
    authDisplayName: "표시 이름",
    authEmail: "이메일",
    authVerificationCode: "인증 코드",
    authPassword: "비밀번호",
    authSendCode: "코드 보내기",
    authResend: "초 후 재전송",
    authCodeSent: "인증 코드를 보냈습니다.",
    authCodeFailed: "코드를 보낼 수 없습니다",
    authLoginSubmit: "Larkpen 로그인",
    authRegisterSubmit: "계정 만들기",
    authPasswordMin: "10자 이상",
    authPasswordInput: "비밀번호 입력",
    authFailed: "로그인할 수 없습니다",
  },
};

export const googleSignInTexts: Record<UiLanguage, Record<GoogleSignInTextKey, string>> = {
  "zh-CN": {
    authGoogle: "使用 Google 登录",
    authGoogleWaiting: "等待浏览器授权",
    authGoogleCancel: "取消 Google 登录",
    authGoogleTimeout: "Google 登录已超时，请重试",
    authGoogleDenied: "Google 授权已取消",
    authGoogleFailed: "Google 登录失败，请重试",
    authGoogleRegistrationDisabled: "当前未开放新用户注册",
    authOrEmail: "或使用邮箱",
  },
  "en": {
    authGoogle: "Sign in with Google",
    authGoogleWaiting: "Waiting for browser authorization",
    authGoogleCancel: "Cancel Google sign-in",
    authGoogleTimeout: "Google sign-in timed out. Try again.",
    authGoogleDenied: "Google authorization was canceled",
    authGoogleFailed: "Google sign-in failed. Try again.",
    authGoogleRegistrationDisabled: "New user registration is currently unavailable",
    authOrEmail: "or use email",
  },
  "es": {
    authGoogle: "Iniciar sesión con Google",
    authGoogleWaiting: "Esperando autorización del navegador",
    authGoogleCancel: "Cancelar inicio con Google",
    authGoogleTimeout: "La sesión de Google caducó. Inténtalo de nuevo.",
    authGoogleDenied: "Se canceló la autorización de Google",
    authGoogleFailed: "No se pudo iniciar sesión con Google",
    authGoogleRegistrationDisabled: "El registro de nuevos usuarios no está disponible",
    authOrEmail: "o usa el correo",
  },
  "ja": {
    authGoogle: "Google でログイン",
    authGoogleWaiting: "ブラウザでの認証を待っています",
    authGoogleCancel: "Google ログインをキャンセル",
    authGoogleTimeout: "Google ログインがタイムアウトしました",
    authGoogleDenied: "Google 認証がキャンセルされました",
    authGoogleFailed: "Google ログインに失敗しました",
    authGoogleRegistrationDisabled: "現在、新規ユーザー登録は利用できません",
    authOrEmail: "またはメールを使用",
  },
  "ko": {
    authGoogle: "Google로 로그인",
    authGoogleWaiting: "브라우저 인증 대기 중",
    authGoogleCancel: "Google 로그인 취소",
    authGoogleTimeout: "Google 로그인 시간이 초과되었습니다",
    authGoogleDenied: "Google 인증이 취소되었습니다",
    authGoogleFailed: "Google 로그인에 실패했습니다",
    authGoogleRegistrationDisabled: "현재 신규 사용자 등록을 사용할 수 없습니다",
    authOrEmail: "또는 이메일 사용",
  },
};

export const settingsTexts: Record<UiLanguage, Record<SettingsTextKey, string>> = {
  "zh-CN": {
    title: "设置",
    language: "语言与地区",
    interfaceLanguage: "界面语言",
    followSystem: "跟随系统",
    vaultFiles: "Vault 与文件",
    notConnected: "尚未连接本地 Vault",
    chooseVault: "选择 Vault",
    switchVault: "切换 Vault",
    noteDirectory: "独立笔记目录",
    dailyDirectory: "每日笔记目录",
    dateFormat: "日期格式",
    preview: "预览",
    untitled: "未命名笔记格式",
    frontmatter: "创建 Frontmatter",
    autosave: "自动保存延迟",
    appearance: "外观与编辑器",
    theme: "主题",
    light: "浅色",
    dark: "深色",
    font: "编辑器字体",
    sans: "无衬线",
    serif: "衬线",
    mono: "等宽",
    fontSize: "正文字号",
    lineHeight: "正文行高",
    shortcuts: "快捷键",
    shortcutHint: "点击输入框后直接按下新的组合键；Backspace 可清除。",
    reset: "恢复默认",
    about: "关于",
    save: "保存设置",
    version: "版本 0.2.0 · 开发版",
    updates: "更新通道：手动发布",
    data: "数据保存在你选择的 Vault 中",
  },
  "en": {
    title: "Settings",
    language: "Language & region",
    interfaceLanguage: "Interface language",
    followSystem: "Follow system",
    vaultFiles: "Vault & files",
    notConnected: "No local Vault connected",
    chooseVault: "Choose Vault",
    switchVault: "Switch Vault",
    noteDirectory: "Note directory",
    dailyDirectory: "Daily note directory",
    dateFormat: "Date format",
    preview: "Preview",
    untitled: "Untitled note format",
    frontmatter: "Create Frontmatter",
    autosave: "Autosave delay",
    appearance: "Appearance & editor",
    theme: "Theme",
    light: "Light",
    dark: "Dark",
    font: "Editor font",
    sans: "Sans serif",
    serif: "Serif",
    mono: "Monospace",
    fontSize: "Editor font size",
    lineHeight: "Editor line height",
    shortcuts: "Shortcuts",
    shortcutHint: "Focus a field and press a new shortcut. Backspace clears it.",
    reset: "Reset defaults",
    about: "About",
    save: "Save settings",
    version: "Version 0.2.0 · Development",
    updates: "Update channel: manual releases",
    data: "Data stays in your selected Vault",
  },
  "es": {
    title: "Ajustes",
    language: "Idioma y región",
    interfaceLanguage: "Idioma de la interfaz",
    followSystem: "Seguir el sistema",
    vaultFiles: "Vault y archivos",
    notConnected: "No hay un Vault conectado",
    chooseVault: "Elegir Vault",
    switchVault: "Cambiar Vault",
    noteDirectory: "Carpeta de notas",
    dailyDirectory: "Carpeta de notas diarias",
    dateFormat: "Formato de fecha",
    preview: "Vista previa",
    untitled: "Formato sin título",
    frontmatter: "Crear Frontmatter",
    autosave: "Retraso de autoguardado",
    appearance: "Apariencia y editor",
    theme: "Tema",
    light: "Claro",
    dark: "Oscuro",
    font: "Fuente del editor",
    sans: "Sin serifas",
    serif: "Serif",
    mono: "Monoespaciada",
    fontSize: "Tamaño de fuente",
    lineHeight: "Interlineado",
    shortcuts: "Atajos",
    shortcutHint: "Enfoca un campo y pulsa el nuevo atajo. Backspace lo borra.",
    reset: "Restablecer",
    about: "Acerca de",
    save: "Guardar ajustes",
    version: "Versión 0.2.0 · Desarrollo",
    updates: "Canal de actualización: manual",
    data: "Los datos permanecen en el Vault elegido",
  },
  "ja": {
    title: "設定",
    language: "言語と地域",
    interfaceLanguage: "表示言語",
    followSystem: "システムに従う",
    vaultFiles: "Vault とファイル",
    notConnected: "Vault が接続されていません",
    chooseVault: "Vault を選択",
    switchVault: "Vault を切替",
    noteDirectory: "ノートフォルダ",
    dailyDirectory: "デイリーノートフォルダ",
    dateFormat: "日付形式",
    preview: "プレビュー",
    untitled: "無題ノートの形式",
    frontmatter: "Frontmatter を作成",
    autosave: "自動保存の遅延",
    appearance: "外観とエディタ",
    theme: "テーマ",
    light: "ライト",
    dark: "ダーク",
    font: "エディタフォント",
    sans: "ゴシック体",
    serif: "明朝体",
    mono: "等幅",
    fontSize: "文字サイズ",
    lineHeight: "行間",
    shortcuts: "ショートカット",
    shortcutHint: "入力欄を選び、新しいキーを押します。Backspace で消去します。",
    reset: "初期設定に戻す",
    about: "このアプリについて",
    save: "設定を保存",
    version: "バージョン 0.2.0 · 開発版",
    updates: "更新チャンネル：手動リリース",
    data: "データは選択した Vault に保存されます",
  },
  "ko": {
    title: "설정",
    language: "언어 및 지역",
    interfaceLanguage: "인터페이스 언어",
    followSystem: "시스템 설정 사용",
    vaultFiles: "Vault 및 파일",
    notConnected: "연결된 Vault가 없습니다",
    chooseVault: "Vault 선택",
    switchVault: "Vault 전환",
    noteDirectory: "노트 폴더",
    dailyDirectory: "데일리 노트 폴더",
    dateFormat: "날짜 형식",
    preview: "미리보기",
    untitled: "제목 없는 노트 형식",
    frontmatter: "Frontmatter 생성",
    autosave: "자동 저장 지연",
    appearance: "모양 및 편집기",
    theme: "테마",
    light: "라이트",
    dark: "다크",
    font: "편집기 글꼴",
    sans: "고딕",
    serif: "명조",
    mono: "고정폭",
    fontSize: "글꼴 크기",
    lineHeight: "줄 높이",
    shortcuts: "단축키",
    shortcutHint: "입력란을 선택하고 새 단축키를 누르세요. Backspace로 지웁니다.",
    reset: "기본값 복원",
    about: "정보",
    save: "설정 저장",
    version: "버전 0.2.0 · 개발판",
    updates: "업데이트 채널: 수동 배포",
    data: "데이터는 선택한 Vault에 저장됩니다",
  },
};

export const toolbarLabels: Record<UiLanguage, Record<ToolbarLabelKey, string>> = {
  "zh-CN": {
    bold: "粗体",
    italic: "斜体",
    strike: "删除线",
    link: "插入链接",
    heading1: "一级标题",
    heading2: "二级标题",
    heading3: "三级标题",
    bulletList: "无序列表",
    orderedList: "有序列表",
  },
  "en": {
    bold: "Bold",
    italic: "Italic",
    strike: "Strikethrough",
    link: "Insert link",
    heading1: "Heading 1",
    heading2: "Heading 2",
    heading3: "Heading 3",
    bulletList: "Bullet list",
    orderedList: "Numbered list",
  },
  "es": {
    bold: "Negrita",
    italic: "Cursiva",
    strike: "Tachado",
    link: "Insertar enlace",
    heading1: "Título 1",
    heading2: "Título 2",
    heading3: "Título 3",
    bulletList: "Lista con viñetas",
    orderedList: "Lista numerada",
  },
  "ja": {
    bold: "太字",
    italic: "斜体",
    strike: "取り消し線",
    link: "リンクを挿入",
    heading1: "見出し 1",
    heading2: "見出し 2",
    heading3: "見出し 3",
    bulletList: "箇条書き",
    orderedList: "番号付きリスト",
  },
  "ko": {
    bold: "굵게",
    italic: "기울임",
    strike: "취소선",
    link: "링크 삽입",
    heading1: "제목 1",
    heading2: "제목 2",
    heading3: "제목 3",
    bulletList: "글머리표 목록",
    orderedList: "번호 목록",
  },
};

/** The rows' messages; "{min}" and "{max}" stand for the bounds of the row's range. */
export const validationTexts: Record<UiLanguage, Record<ValidationTextKey, string>> = {
  "zh-CN": {
    directoryRequired: "目录不能为空",
    directoryUnsafe: "请输入 Vault 内的安全相对路径",
    dateRequired: "日期格式至少需要 YYYY、MM 或 DD 之一",
    dateUnsafe: "日期格式包含非法文件名字符",
    untitledRequired: "未命名格式不能为空",
    untitledUnsafe: "格式包含非法文件名字符",
    autosaveRange: "请输入 {min}–{max} 毫秒",
    fontSizeRange: "请输入 {min}–{max} 像素",
    lineHeightRange: "请输入 {min}–{max}",
    shortcutRequired: "快捷键不能为空",
    shortcutDuplicate: "快捷键不能重复",
  },
  "en": {
    directoryRequired: "Directory is required",
    directoryUnsafe: "Enter a safe path inside the Vault",
    dateRequired: "Include at least YYYY, MM, or DD",
    dateUnsafe: "Date format contains invalid filename characters",
    untitledRequired: "Untitled format is required",
    untitledUnsafe: "Format contains invalid filename characters",
    autosaveRange: "Enter {min}–{max} milliseconds",
    fontSizeRange: "Enter {min}–{max} pixels",
    lineHeightRange: "Enter {min}–{max}",
    shortcutRequired: "Shortcuts cannot be empty",
    shortcutDuplicate: "Shortcuts cannot be duplicated",
  },
  "es": {
    directoryRequired: "La carpeta es obligatoria",
    directoryUnsafe: "Introduce una ruta segura dentro del Vault",
    dateRequired: "Incluye YYYY, MM o DD",
    dateUnsafe: "El formato contiene caracteres no válidos",
    untitledRequired: "El formato sin título es obligatorio",
    untitledUnsafe: "El formato contiene caracteres no válidos",
    autosaveRange: "Introduce {min}–{max} milisegundos",
    fontSizeRange: "Introduce {min}–{max} píxeles",
    lineHeightRange: "Introduce {min}–{max}",
    shortcutRequired: "Los atajos no pueden estar vacíos",
    shortcutDuplicate: "Los atajos no pueden repetirse",
  },
  "ja": {
    directoryRequired: "フォルダを入力してください",
    directoryUnsafe: "Vault 内の安全な相対パスを入力してください",
    dateRequired: "YYYY、MM、DD のいずれかが必要です",
    dateUnsafe: "使用できないファイル名文字が含まれています",
    untitledRequired: "無題形式を入力してください",
    untitledUnsafe: "使用できないファイル名文字が含まれています",
    autosaveRange: "{min}〜{max} ミリ秒で入力してください",
    fontSizeRange: "{min}〜{max} ピクセルで入力してください",
    lineHeightRange: "{min}〜{max} で入力してください",
    shortcutRequired: "ショートカットは空にできません",
    shortcutDuplicate: "ショートカットは重複できません",
  },
  "ko": {
    directoryRequired: "폴더를 입력하세요",
    directoryUnsafe: "Vault 내부의 안전한 상대 경로를 입력하세요",
    dateRequired: "YYYY, MM 또는 DD가 필요합니다",
    dateUnsafe: "파일명에 사용할 수 없는 문자가 있습니다",
    untitledRequired: "제목 없는 형식을 입력하세요",
    untitledUnsafe: "파일명에 사용할 수 없는 문자가 있습니다",
    autosaveRange: "{min}–{max}밀리초를 입력하세요",
    fontSizeRange: "{min}–{max}픽셀을 입력하세요",
    lineHeightRange: "{min}–{max}를 입력하세요",
    shortcutRequired: "단축키를 비울 수 없습니다",
    shortcutDuplicate: "단축키를 중복 지정할 수 없습니다",
  },
};
