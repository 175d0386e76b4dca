// One voice input for the workspace's life: records from the microphone,
// has the recording transcribed and puts the text where the cursor was when
// the recording began, in the note it began in. No React here; the hook
// subscribes to the state.

import { errorText } from "../../api/bridge";
import type { InsertionPoint } from "../../vault-session";
import type { MarkdownEditorHandle } from "../../editor/MarkdownEditor";
import {
  AUTO_STOP_MS,
  canStart,
  preferredRecordingType,
  RECORDING_SLICE_MS,
  startFailureKind,
  startFailureText,
  voiceTexts,
  type VoiceState,
} from "./voiceState";

/**
 * Where the transcription goes: a note of a vault, and an offset in its body
 * (null: the end), both followed through renames and edits made meanwhile.
 */
export interface VoiceInsertionTarget {
  vault: string | null;
  point: InsertionPoint;
}

export interface VoiceWorkspace {
  /** The open vault's path, or null while none is open. */
  vaultPath(): string | null;
  currentPath(): string;
  /** The editor while it is mounted (not in the preview mode), else null. */
  editor(): Pick<MarkdownEditorHandle, "captureInsertionPoint" | "insertAt"> | null;
  /** Follows a place in the shown note through its renames and every change of its text, until released. */
  trackInsertion(path: string, position: number | null): InsertionPoint;
  /** Why the note takes no insertion now (its text unread, its conflict open), or null. */
  insertionRefusal(path: string): string | null;
  /** Inserts into a shown note's body with spacing and schedules its save; answers why not, or null. */
  insertText(path: string, position: number | null, text: string): string | null;
  errorText(): string;
  showError(text: string): void;
  /** The resolved interface language, sent with the recording. */
  language(): string;
}

export interface VoiceApi {
  transcribe(audio: Blob, language: string): Promise<string>;
  openMicrophoneSettings(): Promise<unknown>;
}

type RecorderClass = {
  new (stream: MediaStream, options?: MediaRecorderOptions): MediaRecorder;
  isTypeSupported?(type: string): boolean;
};

/** What the web view offers; either part may be missing. */
export interface VoiceMedia {
  getUserMedia?: (constraints: MediaStreamConstraints) => Promise<MediaStream>;
  MediaRecorder?: RecorderClass;
}

export function browserMedia(): VoiceMedia {
  const devices = typeof navigator === "undefined" ? undefined : navigator.mediaDevices;
  return {
    getUserMedia: devices?.getUserMedia ? (constraints) => devices.getUserMedia(constraints) : undefined,
    MediaRecorder: typeof MediaRecorder === "undefined" ? undefined : MediaRecorder,
  };
}

export interface VoiceDeps {
  workspace: VoiceWorkspace;
  api: VoiceApi;
  media?: () => VoiceMedia;
}

function stopTracks(stream: MediaStream): void {
  for (const track of stream.getTracks()) track.stop();
}

export class VoiceInput {
  private state: VoiceState = "idle";
  private readonly listeners = new Set<() => void>();
  private deps: VoiceDeps;
  private target: VoiceInsertionTarget | null = null;
  private stream: MediaStream | null = null;
  private recorder: MediaRecorder | null = null;
  private stopTimer: ReturnType<typeof setTimeout> | undefined;
  // Bumped by every start and by close, so answers of an attempt that was given up change nothing.
  private attempt = 0;

  constructor(deps: VoiceDeps) {
    this.deps = deps;
  }

  setDeps = (deps: Partial<VoiceDeps>): void => {
    this.deps = { ...this.deps, ...deps };
  };

  getState = (): VoiceState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private setState(state: VoiceState): void {
    if (this.state === state) return;
    this.state = state;
    for (const listener of [...this.listeners]) listener();
  }

  private get ws(): VoiceWorkspace {
    return this.deps.workspace;
  }

  /**
   * A press of the button (pointer down, or Enter or Space on it): the target
   * is the current note at the editor's cursor. From a pointer the editor
   * still has the focus, so its cursor counts; from the keyboard it has not,
   * and the text goes to the end.
   */
  press = (): void => {
    if (!canStart(this.state)) return;
    const ws = this.ws;
    const path = ws.currentPath();
    this.setTarget({ vault: ws.vaultPath(), point: ws.trackInsertion(path, ws.editor()?.captureInsertionPoint() ?? null) });
  };

  /** The one target; the one it replaces stops following its note. */
  private setTarget(target: VoiceInsertionTarget | null): void {
    this.target?.point.release();
    this.target = target;
  }

  toggleVoiceInput = (): void => {
    if (this.state === "recording") {
      this.stopRecording();
      return;
    }
    if (!canStart(this.state)) return;
    if (!this.target) this.press();
    void this.startRecording(this.state === "denied");
  };

  startRecording = async (wasDenied: boolean): Promise<void> => {
    if (!canStart(this.state)) return;
    const { getUserMedia, MediaRecorder: Recorder } = (this.deps.media ?? browserMedia)();
    const ws = this.ws;
    if (!getUserMedia || !Recorder) {
      this.setTarget(null);
      ws.showError(voiceTexts.unsupported);
      return;
    }
    this.setState("requesting");
    if (ws.errorText().startsWith(voiceTexts.deniedPrefix)) ws.showError("");
    const attempt = ++this.attempt;
    try {
      const stream = await getUserMedia({ audio: true, video: false });
      if (attempt !== this.attempt) {
        // The workspace went away while the user was asked: let go of the microphone at once.
        stopTracks(stream);
        return;
      }
      this.stream = stream;
      const type = preferredRecordingType((candidate) => Recorder.isTypeSupported?.(candidate) ?? false);
      const recorder = type ? new Recorder(stream, { mimeType: type }) : new Recorder(stream);
      this.recorder = recorder;
      const chunks: Blob[] = [];
      let stopped = false;
      recorder.ondataavailable = (event) => {
        if (event.data.size > 0) chunks.push(event.data);
      };
      recorder.onstop = () => {
        // Handled once, and only while this attempt is still the live one.
        if (stopped || attempt !== this.attempt) return;
        stopped = true;
        this.recorderStopped(new Blob(chunks, { type: recorder.mimeType || type || "audio/webm" }));
      };
      recorder.start(RECORDING_SLICE_MS);
      this.setState("recording");
      this.stopTimer = setTimeout(() => {
        if (recorder.state === "recording") recorder.stop();
      }, AUTO_STOP_MS);
    } catch (error) {
      if (attempt !== this.attempt) return;
      this.releaseRecorder();
      this.setTarget(null);
      await this.startFailed(error, wasDenied);
    }
  };

  private async startFailed(error: unknown, wasDenied: boolean): Promise<void> {
    const ws = this.ws;
    switch (startFailureKind(error)) {
      case "denied":
        this.setState("denied");
        if (!wasDenied) {
          ws.showError(voiceTexts.deniedFirst);
          return;
        }
        try {
          await this.deps.api.openMicrophoneSettings();
          ws.showError(voiceTexts.settingsOpened);
        } catch {
          ws.showError(voiceTexts.settingsFailed);
        }
        return;
      case "noDevice":
        this.setState("idle");
        ws.showError(voiceTexts.noDevice);
        return;
      default:
        this.setState("idle");
        ws.showError(startFailureText(error));
    }
  }

  private recorderStopped(recording: Blob): void {
    this.releaseRecorder();
    // No target: the workspace was closed, and nothing is sent.
    if (!this.target) return;
    if (recording.size > 0) {
      void this.transcribeAndInsert(recording);
      return;
    }
    this.setTarget(null);
    this.setState("idle");
    this.ws.showError(voiceTexts.empty);
  }

  stopRecording = (): void => {
    if (this.state !== "recording") return;
    if (this.recorder?.state === "recording") this.recorder.stop();
  };

  /** Lets go of the microphone and the recorder; the state stays as it is. */
  releaseRecorder = (): void => {
    clearTimeout(this.stopTimer);
    this.stopTimer = undefined;
    if (this.stream) stopTracks(this.stream);
    this.stream = null;
    this.recorder = null;
  };

  transcribeAndInsert = async (recording: Blob): Promise<void> => {
    this.setState("transcribing");
    const attempt = this.attempt;
    const ws = this.ws;
    try {
      const text = await this.deps.api.transcribe(recording, ws.language());
      if (this.target && attempt === this.attempt) this.land(this.target, text);
    } catch (error) {
      if (this.target && attempt === this.attempt) ws.showError(voiceTexts.transcribeFailedPrefix + errorText(error));
    } finally {
      if (attempt === this.attempt) {
        this.setTarget(null);
        this.setState("idle");
      }
    }
  };

  /**
   * Puts the text into the note the recording began in, under its path of
   * now and at the place the cursor was, through the session's edits, so it
   * is saved like typing. When that note takes it no longer (deleted,
   * another vault, its text not read, its conflict open) the text
   * goes to the end of the current note and the error field says so; when
   * that one refuses too, the error field shows the text itself.
   */
  private land(target: VoiceInsertionTarget, text: string): void {
    const ws = this.ws;
    const { path, position } = target.point;
    if (ws.vaultPath() === target.vault && path !== null && this.insertInto(path, position, text) === null) return;
    const refusal = this.insertInto(ws.currentPath(), null, text);
    ws.showError(refusal === null ? voiceTexts.landedInCurrent : voiceTexts.notInserted(refusal, text));
  }

  /** Through the editor while it shows the note, so its cursor follows; else into the note's content. */
  private insertInto(path: string, position: number | null, text: string): string | null {
    const ws = this.ws;
    const editor = ws.editor();
    if (!editor || path !== ws.currentPath()) return ws.insertText(path, position, text);
    const refusal = ws.insertionRefusal(path);
    if (refusal === null) editor.insertAt(position, text);
    return refusal;
  }

  /**
   * The workspace goes away: the target is dropped and the microphone let
   * go. A running recorder is stopped; its stop handling then finds no target.
   */
  close = (): void => {
    this.attempt += 1;
    this.setTarget(null);
    const recorder = this.recorder;
    this.releaseRecorder();
    if (recorder?.state === "recording") recorder.stop();
    this.setState("idle");
  };
}
