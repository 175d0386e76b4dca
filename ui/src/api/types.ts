// Records of the command interface, by their wire field names.

export interface VaultInfo {
  name: string;
  path: string;
}

export interface VaultEntry {
  path: string;
  name: string;
  isDirectory: boolean;
  updatedAt: number;
}

export interface NoteSummary {
  path: string;
  title: string;
  updatedAt: number;
  tags: string[];
}

export interface SearchHit {
  path: string;
  title: string;
  excerpt: string;
  lineNumber: number;
}

export interface NoteSnapshot {
  content: string;
  modifiedAt: number;
}

export interface WriteNoteResult {
  status: "saved" | "conflict";
  modifiedAt: number;
}

export interface AttachmentInfo {
  name: string;
  size: number;
  isImage: boolean;
}

export interface RecoveryBackup {
  vaultPath: string;
  path: string;
  content: string;
  updatedAt: number;
  /** The copy is over the note limit: it is named without its text, which stays in its file. */
  tooLarge: boolean;
}

export interface SkyfolioUser {
  id: string;
  email: string;
  displayName: string;
  createdAt: string;
}

export interface AiUsage {
  quota: number;
  usedToday: number;
  remaining: number;
  reset: string;
}

export interface AccountSnapshot {
  user: SkyfolioUser;
  usage: AiUsage;
}

export interface VerificationResult {
  expiresIn: number;
  retryAfter: number;
}

export interface RegisterInput {
  displayName: string;
  email: string;
  verificationCode: string;
  password: string;
}

export interface LoginInput {
  email: string;
  password: string;
}

export interface GoogleLoginStart {
  attemptId: string;
  pollSecret: string;
  expiresIn: number;
  expiresAt: number;
  pollIntervalMs: number;
}

export type GoogleLoginFailureCode =
  | "expired"
  | "invalid"
  | "oauth_failed"
  | "access_denied"
  | "registration_disabled"
  | "cancelled";

export type GoogleLoginPoll =
  | { status: "pending" }
  | { status: "complete"; account: AccountSnapshot }
  | { status: "failed"; code: GoogleLoginFailureCode | string };

export type AiProvider = "larkpen" | "openai" | "custom";

export interface AiRequest {
  provider: AiProvider | string;
  baseUrl: string;
  payload: Record<string, unknown>;
}

export type AiStreamEvent =
  | { type: "started" }
  | { type: "delta"; text: string }
  | { type: "thinking"; text: string }
  | { type: "completed"; response: unknown }
  | { type: "error"; message: string };
