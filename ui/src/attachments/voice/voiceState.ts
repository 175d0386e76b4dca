// Voice input's states, how the microphone button shows each one, the
// recording format and the texts of every way a recording can fail.

export type VoiceState = "idle" | "requesting" | "recording" | "transcribing" | "denied";

export interface VoiceButtonLook {
  tooltip: string;
  label: string;
  pressed: boolean;
  disabled: boolean;
}

export const voiceButtonLooks: Record<VoiceState, VoiceButtonLook> = {
  idle: { tooltip: "语音输入", label: "语音输入", pressed: false, disabled: false },
  requesting: { tooltip: "语音输入", label: "语音输入", pressed: false, disabled: true },
  recording: { tooltip: "停止录音", label: "停止录音", pressed: true, disabled: false },
  transcribing: { tooltip: "正在转写…", label: "正在转写", pressed: false, disabled: true },
  denied: { tooltip: "重新获取麦克风权限", label: "重新获取麦克风权限", pressed: false, disabled: false },
};

/** A press starts a recording only from these states. */
export function canStart(state: VoiceState): boolean {
  return state === "idle" || state === "denied";
}

/** Recording types in order of preference; the first the recorder supports wins. */
export const RECORDING_TYPES = ["audio/webm;codecs=opus", "audio/webm", "audio/mp4", "audio/ogg;codecs=opus"] as const;
export const RECORDING_SLICE_MS = 250;
export const AUTO_STOP_MS = 60_000;

export function preferredRecordingType(isTypeSupported: (type: string) => boolean): string | undefined {
  return RECORDING_TYPES.find((type) => isTypeSupported(type));
}

export const voiceTexts = {
  unsupported: "当前系统不支持语音输入",
  deniedPrefix: "无法使用麦克风",
  deniedFirst: "无法使用麦克风，点击麦克风按钮重新授权",
  settingsOpened: "系统仍拒绝麦克风权限，已打开麦克风隐私设置",
  settingsFailed: "系统仍拒绝麦克风权限，请在隐私设置中允许 Larkpen",
  noDevice: "未找到可用的麦克风设备",
  startFailedPrefix: "无法开始录音：",
  empty: "没有录到声音",
  transcribeFailedPrefix: "语音输入失败：",
  /** The note the recording began in takes it no longer (deleted, another vault, unread, in conflict). */
  landedInCurrent: "录音开始时的笔记已不可用，转写文字已追加到当前笔记末尾",
  /** Neither that note nor the current one takes it: the text is shown, never dropped. */
  notInserted: (reason: string, text: string) => `转写文字未能插入（${reason}）：${text}`,
};

export type StartFailure = "denied" | "noDevice" | "other";

/** How a failure to get the microphone or start the recorder counts, by the error's name. */
export function startFailureKind(error: unknown): StartFailure {
  const name = (error as { name?: unknown } | null)?.name;
  if (name === "NotAllowedError" || name === "SecurityError" || name === "PermissionDeniedError") return "denied";
  // The web view answers a request for any microphone with OverconstrainedError when it has none.
  if (name === "NotFoundError" || name === "DevicesNotFoundError" || name === "OverconstrainedError") return "noDevice";
  return "other";
}

export function startFailureText(error: unknown): string {
  const { name, message } = (error ?? {}) as { name?: unknown; message?: unknown };
  if (typeof name === "string" && typeof message === "string") return `${voiceTexts.startFailedPrefix}${name}: ${message}`;
  return `${voiceTexts.startFailedPrefix}${String(error)}`;
}
