// How account failures read: the message of an error object, or the rejected
// value (the back end's error string) as text.

export function failureText(reason: unknown): string {
  if (reason instanceof Error) return reason.message;
  return String(reason ?? "");
}

const AUTH_MARKERS = ["401", "unauthorized", "authentication_expired", "请先登录", "登录已过期"];

/** A usage refresh that failed because the service no longer accepts the sign-in. */
export function isAuthenticationFailure(text: string): boolean {
  const lower = text.toLowerCase();
  return AUTH_MARKERS.some((marker) => lower.includes(marker));
}
