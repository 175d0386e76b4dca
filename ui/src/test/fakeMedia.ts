// A stand-in microphone and media recorder for tests: the test decides what
// the permission request answers and which chunks the recorder delivers.

import { vi, type Mock } from "vitest";
import type { VoiceMedia } from "../attachments/voice/voiceInput";

type GetUserMedia = (constraints: MediaStreamConstraints) => Promise<MediaStream>;

export class FakeRecorder {
  static supported = new Set<string>(["audio/webm;codecs=opus", "audio/webm"]);
  static instances: FakeRecorder[] = [];
  static isTypeSupported(type: string): boolean {
    return FakeRecorder.supported.has(type);
  }

  state: RecordingState = "inactive";
  readonly mimeType: string;
  timeslice: number | undefined;
  ondataavailable: ((event: { data: Blob }) => void) | null = null;
  onstop: (() => void) | null = null;

  constructor(
    readonly stream: MediaStream,
    options?: MediaRecorderOptions,
  ) {
    this.mimeType = options?.mimeType ?? "";
    FakeRecorder.instances.push(this);
  }

  start(timeslice?: number): void {
    this.state = "recording";
    this.timeslice = timeslice;
  }

  /** One slice of recorded sound. */
  deliver(bytes: number[]): void {
    this.ondataavailable?.({ data: new Blob([new Uint8Array(bytes)]) });
  }

  stop(): void {
    this.state = "inactive";
    this.onstop?.();
  }
}

export interface FakeMicrophone {
  media: () => VoiceMedia;
  getUserMedia: Mock<GetUserMedia>;
  trackStops: Mock<() => void>;
  /** The recorder of the latest start. */
  recorder(): FakeRecorder;
}

export function refusal(name: string, message = "refused"): DOMException {
  return new DOMException(message, name);
}

/** Answers each permission request with the next entry: a granted stream, or the error to throw. */
export function fakeMicrophone(answers: (DOMException | Error | "grant")[] = ["grant"]): FakeMicrophone {
  FakeRecorder.instances = [];
  const trackStops = vi.fn<() => void>();
  const queue = [...answers];
  const getUserMedia = vi.fn<GetUserMedia>(async () => {
    const answer = queue.length > 1 ? queue.shift()! : queue[0]!;
    if (answer !== "grant") throw answer;
    return { getTracks: () => [{ stop: trackStops }] } as unknown as MediaStream;
  });
  return {
    media: () => ({ getUserMedia, MediaRecorder: FakeRecorder as unknown as VoiceMedia["MediaRecorder"] }),
    getUserMedia,
    trackStops,
    recorder: () => FakeRecorder.instances[FakeRecorder.instances.length - 1]!,
  };
}
