// The account facade over the cloud account commands.

import { invoke } from "./bridge";
import type {
  AccountSnapshot,
  AiUsage,
  GoogleLoginPoll,
  GoogleLoginStart,
  LoginInput,
  RegisterInput,
  VerificationResult,
} from "./types";

export const accountApi = {
  sendCode: (email: string, language: string): Promise<VerificationResult> =>
    invoke("send_skyfolio_verification_code", { email, language }),
  register: (input: RegisterInput): Promise<AccountSnapshot> => invoke("register_skyfolio", { input }),
  login: (input: LoginInput): Promise<AccountSnapshot> => invoke("login_skyfolio", { input }),
  startGoogleLogin: (): Promise<GoogleLoginStart> => invoke("start_google_skyfolio_login"),
  pollGoogleLogin: (attemptId: string, pollSecret: string): Promise<GoogleLoginPoll> =>
    invoke("poll_google_skyfolio_login", { attemptId, pollSecret }),
  cancelGoogleLogin: (attemptId: string): Promise<null> => invoke("cancel_google_skyfolio_login", { attemptId }),
  restore: (): Promise<AccountSnapshot | null> => invoke("restore_skyfolio_session"),
  refreshUsage: (): Promise<AiUsage> => invoke("refresh_skyfolio_usage"),
  logout: (): Promise<null> => invoke("logout_skyfolio"),
};

export type AccountApi = typeof accountApi;
