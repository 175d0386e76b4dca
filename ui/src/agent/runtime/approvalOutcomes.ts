// What the user decided about proposed writes, kept beside the toolkit's own
// record. The toolkit binds an approval to the call exactly as the model made
// it, and it hides a rejection's message behind its own text when the call's
// arguments fail their schema. So edited arguments and rejection messages
// travel here: the write tool runs with the edited arguments, and every later
// model call of the request sees both in the history it sends.

import type { AgentInputItem } from "@openai/agents-core";

export class ApprovalOutcomes {
  private readonly editedArguments = new Map<string, string>();
  private readonly rejections = new Map<string, string>();

  /** Records the arguments (a JSON text) that replace those of the call. */
  edit(callId: string, argumentsText: string): void {
    this.editedArguments.set(callId, argumentsText);
  }

  /** Records the message the model receives as the rejected call's result. */
  reject(callId: string, message: string): void {
    this.rejections.set(callId, message);
  }

  /** The edited arguments of the call, parsed; undefined when it was not edited. */
  argumentsOf(callId: string | undefined): Record<string, unknown> | undefined {
    const text = callId === undefined ? undefined : this.editedArguments.get(callId);
    return text === undefined ? undefined : (JSON.parse(text) as Record<string, unknown>);
  }

  /** The input with each edited call and each rejected call's result as the user decided. */
  applyTo(input: string | AgentInputItem[]): string | AgentInputItem[] {
    if (typeof input === "string") return input;
    return input.map((item) => {
      if (item.type === "function_call") {
        const edited = this.editedArguments.get(item.callId);
        return edited === undefined ? item : { ...item, arguments: edited };
      }
      if (item.type === "function_call_result") {
        const message = this.rejections.get(item.callId);
        return message === undefined ? item : { ...item, output: { type: "text" as const, text: message } };
      }
      return item;
    });
  }
}
