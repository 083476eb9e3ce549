// The last stage of an agent step: each decision recorded on the activity and what follows it.
#pragma once

#include "activities/activity.hpp"
#include "ai/request.hpp"
#include "engine/agent/outcomes.hpp"
#include "engine/agent/validation.hpp"

namespace tevask::engine {

struct DecisionInput {
  StepContext context;
  bool consultations = false;
  ai::AiReply reply;
  AgentDecision decision;
  activities::Activity seen;  // the copy taken when the step started
};
void apply_decision(DecisionInput in);

}  // namespace tevask::engine
