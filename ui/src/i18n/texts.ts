// The workspace's and the sign-in screen's texts in the five interface
// languages. Every language holds every key of its table; the translator falls
// back to Simplified Chinese for keys a table lacks, which these tables never
// do. The settings dialog's tables are the dialog's own (settings/texts.ts).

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
  | "authFailed"
  | "regionFault";

export type GoogleSignInTextKey =
  | "authGoogle"
  | "authGoogleWaiting"
  | "authGoogleCancel"
  | "authGoogleTimeout"
  | "authGoogleDenied"
  | "authGoogleFailed"
  | "authGoogleRegistrationDisabled"
  | "authOrEmail";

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
    regionFault: "此部分无法显示：",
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
    regionFault: "This part cannot be shown: ",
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
    regionFault: "Esta parte no se puede mostrar: ",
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
    regionFault: "この部分を表示できません：",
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
    regionFault: "이 부분을 표시할 수 없습니다: ",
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
