// The header's sign that a vault is being listed. It fades in only when the
// listing takes a while, so an ordinary load shows nothing.

import { LoaderCircle } from "lucide-react";
import { VAULT_LOADING } from "./texts";
import "./session.css";

export function VaultLoadNotice({ loading }: { loading: boolean }) {
  if (!loading) return null;
  return (
    <span className="vault-loading" role="status">
      <LoaderCircle size={14} aria-hidden="true" />
      {VAULT_LOADING}
    </span>
  );
}
